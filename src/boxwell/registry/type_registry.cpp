/*
 * Holds the type adapters in registration order, with a 256-slot table from disk type id to their
 * position. Decoding finds an adapter by id in one lookup, while encoding scans the adapters for a
 * match. Built-in adapters use their ids directly as disk ids, and application adapters are
 * shifted by kAppTypeIdOffset.
 */
#include "boxwell/registry/type_registry.h"

#include "boxwell/adapters/big_int_adapter.h"
#include "boxwell/adapters/date_time_adapter.h"
#include "boxwell/adapters/date_time_with_timezone_adapter.h"
#include "boxwell/util/boxwell_error.h"
#include "boxwell/util/debug_log.h"

namespace boxwell {

namespace {
constexpr const char* kDynamicTypeWarning =
    "Registering type adapters for dynamic type is must be avoided, otherwise all the write "
    "requests to Boxwell will be handled by given adapter. Please explicitly provide adapter type "
    "on registerAdapter method to avoid this kind of issues. For example if you want to register "
    "MyTypeAdapter for MyType class you can call like this: "
    "registerAdapter<MyType>(MyTypeAdapter())";
}

TypeRegistry::TypeRegistry() {
  // This must come before registerDefaultAdapters, which reads the table to find used slots.
  indexByDiskId_.fill(-1);
  registerDefaultAdapters();
}

TypeRegistry::~TypeRegistry() = default;

void TypeRegistry::registerDefaultAdapters() {
  registerAdapter(std::make_shared<DateTimeWithTimezoneAdapter>(), true);
  registerAdapter(std::make_shared<DateTimeAdapter>(), true);
  registerAdapter(std::make_shared<BigIntAdapter>(), true);
}

void TypeRegistry::registerAdapter(std::shared_ptr<const TypeAdapterBase> adapter, bool internal) {
  if (!adapter) throw BoxwellError("Cannot register a missing adapter.");
  // The warning is only printed and registration continues.
  if (adapter->handlesRootType()) DebugLog::print(kDynamicTypeWarning);
  int id = adapter->typeId();
  if (!internal) {
    // The range and duplicate checks use the application id and run before any change, so a failed
    // call changes nothing. For example, id 5 is checked against disk slot 37 and then takes it.
    if (id < 0 || id > kMaxAppTypeId) {
      throw BoxwellError("TypeId " + std::to_string(id) + " not allowed.");
    }
    if (indexByDiskId_[static_cast<std::size_t>(id + kAppTypeIdOffset)] >= 0) {
      throw BoxwellError("There is already a TypeAdapter for typeId " + std::to_string(id) + ".");
    }
    id += kAppTypeIdOffset;
  } else if (id < 0 || id > 255) {
    throw BoxwellError("TypeId " + std::to_string(id) + " not allowed.");
  }
  const int existing = indexByDiskId_[static_cast<std::size_t>(id)];
  if (existing >= 0) {
    // An internal registration under a used id replaces the entry in its map slot, as an
    // insertion-ordered map would (the engine never does this).
    adapters_[static_cast<std::size_t>(existing)] = ResolvedAdapter{std::move(adapter), id};
    return;
  }
  adapters_.push_back(ResolvedAdapter{std::move(adapter), id});
  // The new adapter is last in adapters_, so its position is size - 1.
  indexByDiskId_[static_cast<std::size_t>(id)] = static_cast<int>(adapters_.size() - 1);
}

const ResolvedAdapter* TypeRegistry::findAdapterForTypeId(int diskTypeId) const {
  if (diskTypeId < 0 || diskTypeId > 255) return nullptr;
  const int i = indexByDiskId_[static_cast<std::size_t>(diskTypeId)];
  return i < 0 ? nullptr : &adapters_[static_cast<std::size_t>(i)];
}

const ResolvedAdapter* TypeRegistry::findAdapterForValue(const Value& value) const {
  const ResolvedAdapter* baseMatch = nullptr;
  // An exact match returns at once wherever it stands, but only the first base match is kept. So
  // when a base-matching adapter was registered before an exact one, the exact one still wins.
  for (const ResolvedAdapter& resolved : adapters_) {
    const AdapterMatch m = resolved.adapter->match(value);
    if (m == AdapterMatch::exact) return &resolved;
    if (m == AdapterMatch::base && baseMatch == nullptr) baseMatch = &resolved;
  }
  return baseMatch;
}

bool TypeRegistry::isTypeIdRegistered(int typeId) const {
  // Takes an application id, not a disk id, and reports false for out-of-range ids instead of
  // throwing.
  if (typeId < 0 || typeId > kMaxAppTypeId) return false;
  return indexByDiskId_[static_cast<std::size_t>(typeId + kAppTypeIdOffset)] >= 0;
}

void TypeRegistry::setObjectListFactory(ObjectListFactory factory) {
  objectListFactory_ = std::move(factory);
}

std::shared_ptr<ObjectList> TypeRegistry::makeObjectList(std::string boxName,
                                                         std::vector<Key> keys) const {
  // Without a factory, a list keeps only the box name and keys.
  if (objectListFactory_) return objectListFactory_(std::move(boxName), std::move(keys));
  return std::make_shared<ObjectList>(std::move(boxName), std::move(keys));
}

}  // namespace boxwell
