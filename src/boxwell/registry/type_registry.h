#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boxwell/binary/key.h"
#include "boxwell/binary/object_list.h"
#include "boxwell/registry/resolved_adapter.h"
#include "boxwell/registry/type_adapter.h"

namespace boxwell {

// The adapters of a process, in registration order, keyed by disk type id. Made with the three
// built-in adapters already registered (date-time with UTC flag, id 18; legacy date-time, id 16;
// big integer, id 17), then filled by the application at start-up and only read afterwards.
class TypeRegistry {
 public:
  static constexpr int kMaxAppTypeId = 223;
  static constexpr int kAppTypeIdOffset = 32;

  // Builds lists read from type id 12. The default makes a plain ObjectList with the name and
  // keys; the box layer installs one that resolves against its open boxes.
  using ObjectListFactory =
      std::function<std::shared_ptr<ObjectList>(std::string boxName, std::vector<Key> keys)>;

  TypeRegistry();
  virtual ~TypeRegistry();
  TypeRegistry(const TypeRegistry&) = delete;
  TypeRegistry& operator=(const TypeRegistry&) = delete;

  // Adds an adapter. An application adapter (internal false) needs a type id of 0 to 223 and
  // gets disk type id id + 32. Throws BoxwellError "TypeId <id> not allowed." or "There is
  // already a TypeAdapter for typeId <id>."; nothing changes then. An adapter for the root record
  // type is registered after a warning on the debug log.
  void registerAdapter(std::shared_ptr<const TypeAdapterBase> adapter, bool internal = false);

  // The adapter registered under a disk type id, or nullptr.
  const ResolvedAdapter* findAdapterForTypeId(int diskTypeId) const;
  // The adapter to write value with: the first whose value type is exactly the value's type, else
  // the first whose value type is a base of it, else nullptr.
  const ResolvedAdapter* findAdapterForValue(const Value& value) const;
  // Whether an application adapter with this type id (0 to 223) is registered.
  bool isTypeIdRegistered(int typeId) const;

  void setObjectListFactory(ObjectListFactory factory);
  std::shared_ptr<ObjectList> makeObjectList(std::string boxName, std::vector<Key> keys) const;

  // The registered adapters in lookup order.
  const std::vector<ResolvedAdapter>& adapters() const { return adapters_; }

 protected:
  void registerDefaultAdapters();

 private:
  std::vector<ResolvedAdapter> adapters_;
  std::array<int, 256> indexByDiskId_;  // position in adapters_, or -1
  ObjectListFactory objectListFactory_;
};

}  // namespace boxwell
