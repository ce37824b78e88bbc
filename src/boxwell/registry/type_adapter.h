#pragma once

#include <concepts>
#include <memory>
#include <string>
#include <typeinfo>

#include "boxwell/binary/binary_reader.h"
#include "boxwell/binary/binary_writer.h"
#include "boxwell/binary/record.h"
#include "boxwell/binary/value.h"
#include "boxwell/util/boxwell_error.h"

namespace boxwell {

// How well an adapter's value type fits a value: its exact type, a base of it, or not at all.
enum class AdapterMatch { none, base, exact };

// The untyped side of a type adapter, which the registry, the writer and the reader use.
// Applications derive from TypeAdapter<T> below instead.
class TypeAdapterBase {
 public:
  virtual ~TypeAdapterBase() = default;

  // The adapter's type id: 0 to 223 for an application adapter (its disk type id is id + 32).
  virtual int typeId() const = 0;

  // Decodes one value, starting right after the type byte.
  virtual Value readValue(BinaryReader& reader) const = 0;
  // Encodes value (which matched this adapter) after the type byte.
  virtual void writeValue(BinaryWriter& writer, const Value& value) const = 0;
  virtual AdapterMatch match(const Value& value) const = 0;

  // Name of the value type, for messages.
  virtual std::string valueTypeName() const = 0;
  // True when the value type is the root record type (any record at all), which the registry
  // warns about.
  virtual bool handlesRootType() const { return false; }
};

// A type adapter for the record type T (a class derived from Record, usually from
// BoxwellObject). Implement typeId, read and write:
//
//   class MemoAdapter : public boxwell::TypeAdapter<Memo> {
//    public:
//     int typeId() const override { return 0; }
//     std::shared_ptr<Memo> read(boxwell::BinaryReader& reader) const override;
//     void write(boxwell::BinaryWriter& writer, const Memo& memo) const override;
//   };
//   registry.registerAdapter(std::make_shared<MemoAdapter>());
//
// Values whose record is exactly a T match exactly; records of a class derived from T match as
// a base (an exact match of another adapter wins, see TypeRegistry::findAdapterForValue).
template <class T>
  requires std::derived_from<T, Record>
class TypeAdapter : public TypeAdapterBase {
 public:
  virtual std::shared_ptr<T> read(BinaryReader& reader) const = 0;
  virtual void write(BinaryWriter& writer, const T& value) const = 0;

  Value readValue(BinaryReader& reader) const final {
    std::shared_ptr<T> record = read(reader);
    if (!record) throw BoxwellError("The adapter for " + valueTypeName() + " read no value.");
    return Value(std::move(record));
  }

  void writeValue(BinaryWriter& writer, const Value& value) const final {
    const std::shared_ptr<Record>* record = value.getIf<std::shared_ptr<Record>>();
    const T* typed = record ? dynamic_cast<const T*>(record->get()) : nullptr;
    if (!typed) {
      throw BoxwellError("The adapter for " + valueTypeName() + " cannot write a value of type " +
                         value.typeName() + ".");
    }
    write(writer, *typed);
  }

  AdapterMatch match(const Value& value) const final {
    const std::shared_ptr<Record>* record = value.getIf<std::shared_ptr<Record>>();
    if (!record || !*record) return AdapterMatch::none;
    const Record& r = **record;
    if (typeid(r) == typeid(T)) return AdapterMatch::exact;
    if constexpr (std::same_as<T, Record>) {
      return AdapterMatch::base;
    } else {
      return dynamic_cast<const T*>(&r) != nullptr ? AdapterMatch::base : AdapterMatch::none;
    }
  }

  std::string valueTypeName() const override { return demangledTypeName(typeid(T).name()); }
  bool handlesRootType() const final { return std::same_as<T, Record>; }
};

}  // namespace boxwell
