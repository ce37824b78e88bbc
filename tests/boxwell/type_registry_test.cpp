/*
 * Checks how a TypeRegistry picks the adapter that writes a record and the one that reads it back.
 * Application adapters take type ids 0 to 223 and are stored under disk ids 32 higher, beside
 * built-ins at 18, 16 and 17. NoteAdapterFor writes a tag byte before its fields and appends it to
 * the text on reading, so each test can tell which adapter ran. encode and decode wrap a
 * BinaryWriter and BinaryReader around the registry under test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boxwell/binary/binary_reader.h"
#include "boxwell/binary/binary_writer.h"
#include "boxwell/object/boxwell_object.h"
#include "boxwell/registry/type_registry.h"
#include "boxwell/util/boxwell_error.h"
#include "boxwell/util/debug_log.h"

namespace boxwell {
namespace {

using ByteVec = std::vector<std::uint8_t>;

struct Note : BoxwellObject {
  std::string text;
  std::optional<DateTime> at;
  explicit Note(std::string t = "") : text(std::move(t)) {}
};
struct PinnedNote : Note {
  using Note::Note;
};
struct Unregistered : Record {};

// Writes "text" and the optional date-time, tagging the result with `tag` so tests see which
// adapter ran.
template <class T>
class NoteAdapterFor : public TypeAdapter<T> {
 public:
  NoteAdapterFor(int id, int tag) : id_(id), tag_(tag) {}
  int typeId() const override { return id_; }
  std::shared_ptr<T> read(BinaryReader& reader) const override {
    const int tag = reader.readByte();
    // Appending the tag makes the writer visible: text "hi" written with tag 1 reads back as
    // "hi#1".
    auto note = std::make_shared<T>(reader.read().asString() + "#" + std::to_string(tag));
    note->at = reader.read().asOptionalDateTime();
    return note;
  }
  void write(BinaryWriter& writer, const T& note) const override {
    writer.writeByte(tag_);
    writer.write(note.text);
    writer.write(note.at);
  }

 private:
  int id_;
  int tag_;
};

ByteVec encode(const Value& value, const TypeRegistry& registry) {
  BinaryWriter writer(registry);
  writer.write(value);
  auto bytes = writer.toBytes();
  return ByteVec(bytes.begin(), bytes.end());
}

Value decode(const ByteVec& bytes, const TypeRegistry& registry) {
  BinaryReader reader(bytes, registry);
  return reader.read();
}

// Turns a registration failure into its message, so one EXPECT_EQ checks both success ("no error")
// and the exact wording.
std::string registrationError(TypeRegistry& registry, std::shared_ptr<const TypeAdapterBase> a) {
  try {
    registry.registerAdapter(std::move(a));
  } catch (const BoxwellError& e) {
    return e.what();
  }
  return "no error";
}

TEST(TypeRegistry, BuiltInAdaptersComeFirstInOrder) {
  TypeRegistry registry;
  std::vector<int> ids;
  for (const auto& r : registry.adapters()) ids.push_back(r.typeId);
  // A fresh registry already holds the three built-ins, listed in this fixed order.
  EXPECT_EQ(ids, (std::vector<int>{18, 16, 17}));
}

TEST(TypeRegistry, ApplicationTypeIdRangeAndUniqueness) {
  TypeRegistry registry;
  using A = NoteAdapterFor<Note>;
  EXPECT_EQ(registrationError(registry, std::make_shared<A>(0, 0)), "no error");
  // App id 0 is stored as disk id 32, so the lookup by disk id 32 finds the adapter whose own
  // typeId is 0.
  EXPECT_EQ(registry.findAdapterForTypeId(32)->adapter->typeId(), 0);
  EXPECT_EQ(registrationError(registry, std::make_shared<A>(0, 0)),
            "BoxwellError: There is already a TypeAdapter for typeId 0.");
  EXPECT_EQ(registrationError(registry, std::make_shared<A>(223, 0)), "no error");
  // 223, the highest allowed id, lands on disk id 255, the last value a byte holds; 224 would need
  // 256.
  EXPECT_NE(registry.findAdapterForTypeId(255), nullptr);
  EXPECT_EQ(registrationError(registry, std::make_shared<A>(224, 0)),
            "BoxwellError: TypeId 224 not allowed.");
  EXPECT_EQ(registrationError(registry, std::make_shared<A>(-1, 0)),
            "BoxwellError: TypeId -1 not allowed.");
  // Three built-ins plus the adapters for ids 0 and 223 give 5.
  EXPECT_EQ(registry.adapters().size(), 5u);  // failed registrations changed nothing
}

TEST(TypeRegistry, RecordsWriteWithTheirDiskIdAndReadBack) {
  TypeRegistry registry;
  registry.registerAdapter(std::make_shared<NoteAdapterFor<Note>>(0, 1));
  auto note = std::make_shared<Note>("hi");
  note->at = DateTime{5, true};
  const ByteVec bytes = encode(Value(note), registry);
  // Disk id 32, tag 1, then the text as type 4 with a four-byte count of 2 and "hi", then the
  // date-time as type 18 with eight number bytes and a UTC flag of 1.
  EXPECT_EQ(bytes, (ByteVec{32, 1, 4, 2, 0, 0, 0, 'h', 'i', 18, 0, 0, 0, 0, 0, 0, 0x14, 0x40, 1}));
  const Value back = decode(bytes, registry);
  std::shared_ptr<Note> typed = back.asRecord<Note>();
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->text, "hi#1");
  EXPECT_EQ(typed->at, (DateTime{5, true}));
  // The decoded object is a plain Note, so asking for the derived PinnedNote gives null.
  EXPECT_EQ(back.asRecord<PinnedNote>(), nullptr);

  try {
    encode(Value(std::make_shared<Unregistered>()), registry);
    FAIL();
  } catch (const BoxwellError& e) {
    EXPECT_STREQ(e.what(),
                 "BoxwellError: Cannot write, unknown type: boxwell::(anonymous namespace)::Unregistered. "
                 "Did you forget to register an adapter?");
  }
}

TEST(TypeRegistry, AnExactMatchLaterBeatsABaseMatchEarlier) {
  TypeRegistry registry;
  registry.registerAdapter(std::make_shared<NoteAdapterFor<Note>>(0, 1));
  // Only the base adapter: a PinnedNote is written by it.
  EXPECT_EQ(encode(Value(std::make_shared<PinnedNote>("p")), registry)[0], 32);
  registry.registerAdapter(std::make_shared<NoteAdapterFor<PinnedNote>>(5, 2));
  // An adapter for PinnedNote itself now wins (disk id 5 + 32 = 37), although the base adapter was
  // registered earlier; plain Notes still go to 32.
  EXPECT_EQ(encode(Value(std::make_shared<PinnedNote>("p")), registry)[0], 37);
  EXPECT_EQ(encode(Value(std::make_shared<Note>("n")), registry)[0], 32);
  // Bytes under disk id 37 are read by the PinnedNote adapter, so the derived type comes back.
  EXPECT_NE(decode(encode(Value(std::make_shared<PinnedNote>("p")), registry), registry)
                .asRecord<PinnedNote>(),
            nullptr);
}

TEST(TypeRegistry, DateTimeKindsKeepTheirIds) {
  TypeRegistry registry;
  // A legacy date-time matches the id-18 adapter by its base kind first, but id 16 exactly.
  const ByteVec legacy = encode(Value(DateTimeWithoutTZ{1000}), registry);
  EXPECT_EQ(legacy[0], 16);
  const Value read = decode(legacy, registry);
  EXPECT_TRUE(read.is<DateTimeWithoutTZ>());
  // Re-encoding what was read gives the same bytes, so the legacy kind is not turned into id 18 by
  // a round trip.
  EXPECT_EQ(encode(read, registry), legacy);
  for (bool utc : {true, false}) {
    const Value d(DateTime{-123456, utc});
    const ByteVec bytes = encode(d, registry);
    EXPECT_EQ(bytes[0], 18);
    // Both UTC and local values, with a negative millisecond count, keep id 18 and compare equal
    // after reading.
    EXPECT_EQ(decode(bytes, registry), d);
  }
}

TEST(TypeRegistry, RootRecordTypeIsRegisteredWithAWarning) {
  std::vector<std::string> lines;
  // Captures debug log lines; the sink is reset before the first ASSERT so a failing assertion
  // cannot leave the capture installed.
  DebugLog::setSink([&](const std::string& line) { lines.push_back(line); });
  struct AnyRecord : TypeAdapter<Record> {
    int typeId() const override { return 9; }
    std::shared_ptr<Record> read(BinaryReader&) const override { return std::make_shared<Note>(); }
    void write(BinaryWriter&, const Record&) const override {}
  };
  TypeRegistry registry;
  registry.registerAdapter(std::make_shared<NoteAdapterFor<Note>>(0, 1));
  EXPECT_TRUE(lines.empty());
  registry.registerAdapter(std::make_shared<AnyRecord>());
  DebugLog::setSink(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "Registering type adapters for dynamic type is must be avoided, otherwise all the write "
            "requests to Boxwell will be handled by given adapter. Please explicitly provide adapter "
            "type on registerAdapter method to avoid this kind of issues. For example if you want to "
            "register MyTypeAdapter for MyType class you can call like this: "
            "registerAdapter<MyType>(MyTypeAdapter())");
  EXPECT_TRUE(registry.isTypeIdRegistered(9));
  // The root adapter matches any record as a base, after exact matches.
  EXPECT_EQ(encode(Value(std::make_shared<Note>("n")), registry)[0], 32);
  // A type with no adapter of its own now falls back to the root adapter (disk id 9 + 32 = 41)
  // instead of failing as in the earlier test.
  EXPECT_EQ(encode(Value(std::make_shared<Unregistered>()), registry)[0], 41);
}

}  // namespace
}  // namespace boxwell
