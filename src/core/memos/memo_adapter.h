#pragma once

#include <cstddef>
#include <memory>

#include "boxwell/registry/type_adapter.h"
#include "core/memos/memo.h"

// The binary form of a memo in the box "memos" (type id 0, disk type byte 32): a field count (24),
// then per field, in field order, its number byte and its value in the tagged value encoding:
// null for an absent optional, text (4), text list (9), date-time (18: milliseconds rounded down
// and the UTC flag, so microseconds are dropped).
//
// Reading takes any count; a field number that comes twice keeps its last value, numbers above 23
// are read and ignored; fields 0 to 4 must be present (texts 0 and 3, date-times 1, 2 and 4), and
// an optional field must be null or of its own kind, else BoxwellError.
class MemoAdapter : public boxwell::TypeAdapter<Memo> {
 public:
  static constexpr int kTypeId = 0;

  int typeId() const override { return kTypeId; }
  std::shared_ptr<Memo> read(boxwell::BinaryReader& reader) const override;
  void write(boxwell::BinaryWriter& writer, const Memo& memo) const override;

  // Adapters are equal when they are MemoAdapters of the same type id; the hash is the id's.
  bool operator==(const MemoAdapter& other) const { return typeId() == other.typeId(); }
  std::size_t hashCode() const { return static_cast<std::size_t>(typeId()); }
};
