#pragma once

// A small stored record with its adapter, standing in for an app record in box tests.

#include <memory>
#include <string>

#include "boxwell/object/boxwell_object.h"
#include "boxwell/registry/type_adapter.h"

namespace boxwell::test {

class Note : public BoxwellObject {
 public:
  explicit Note(std::string text = "") : text(std::move(text)) {}
  std::string text;
};

class NoteAdapter : public TypeAdapter<Note> {
 public:
  int typeId() const override { return 0; }
  std::shared_ptr<Note> read(BinaryReader& reader) const override {
    return std::make_shared<Note>(reader.read().asString());
  }
  void write(BinaryWriter& writer, const Note& note) const override { writer.write(note.text); }
};

}  // namespace boxwell::test
