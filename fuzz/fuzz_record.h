/*
 * Gives the fuzz harnesses one shared type registry with a single adapter, for a record of any
 * number of values. The adapter writes a one-byte field count and then each value through the
 * writer's generic write, and reads them back the same way.
 */
#pragma once

#include <memory>
#include <vector>

#include "boxwell/object/boxwell_object.h"
#include "boxwell/registry/type_registry.h"

namespace boxwell::fuzz {

// A record of any number of values, so the adapter path (type ids 32 and up) is reached too.
struct FuzzRecord : BoxwellObject {
  std::vector<Value> fields;
};

class FuzzRecordAdapter : public TypeAdapter<FuzzRecord> {
 public:
  int typeId() const override { return 0; }
  std::shared_ptr<FuzzRecord> read(BinaryReader& reader) const override {
    auto record = std::make_shared<FuzzRecord>();
    // readByte yields the count, and the loop fills the fields through the reader's generic read.
    const int count = reader.readByte();
    for (int i = 0; i < count; ++i) record->fields.push_back(reader.read());
    return record;
  }
  void write(BinaryWriter& writer, const FuzzRecord& record) const override {
    writer.writeByte(static_cast<int>(record.fields.size()));
    for (const Value& v : record.fields) writer.write(v);
  }
};

inline const TypeRegistry& fuzzRegistry() {
  // Built on the first call and never freed, so the returned reference stays valid for every fuzz
  // iteration.
  static const TypeRegistry* registry = [] {
    auto* r = new TypeRegistry();
    r->registerAdapter(std::make_shared<FuzzRecordAdapter>());
    return r;
  }();
  return *registry;
}

}  // namespace boxwell::fuzz
