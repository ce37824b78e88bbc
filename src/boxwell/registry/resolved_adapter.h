#pragma once

#include <memory>

#include "boxwell/registry/type_adapter.h"

namespace boxwell {

// A registered adapter with its disk type id (the byte before its values in a box file).
struct ResolvedAdapter {
  std::shared_ptr<const TypeAdapterBase> adapter;
  int typeId = 0;  // disk type id
};

}  // namespace boxwell
