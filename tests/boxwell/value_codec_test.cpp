/*
 * Pins the binary value format with hand-computed golden bytes and checks the reader and writer
 * against each other. Each value starts with a one-byte type id; counts and lengths are four
 * bytes, low byte first, and numbers, integers included, are eight-byte doubles. Tests round-trip
 * each type, then probe number and date-time edges, map key order, malformed input, writer limits,
 * text views, object lists and buffer growth. The hex helper turns spaced hex text into bytes for
 * both expected output and hand-made input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "boxwell/binary/binary_reader.h"
#include "boxwell/binary/binary_writer.h"
#include "boxwell/registry/type_registry.h"
#include "boxwell/util/boxwell_error.h"

namespace boxwell {
namespace {

using ByteVec = std::vector<std::uint8_t>;

ByteVec hex(const std::string& text) {
  ByteVec out;
  std::istringstream in(text);
  std::string token;
  while (in >> token) {
    // Each token is consumed two hex digits at a time, so "02000000" becomes four bytes; spaces
    // only separate tokens. An odd trailing digit is parsed alone as one byte.
    for (std::size_t i = 0; i + 1 < token.size() + 1; i += 2) {
      out.push_back(static_cast<std::uint8_t>(std::stoul(token.substr(i, 2), nullptr, 16)));
    }
  }
  return out;
}

ByteVec encode(const Value& value, const TypeRegistry& registry) {
  BinaryWriter writer(registry);
  writer.write(value);
  auto bytes = writer.toBytes();
  return ByteVec(bytes.begin(), bytes.end());
}

Value decode(const ByteVec& bytes, const TypeRegistry& registry) {
  BinaryReader reader(bytes, registry);
  Value v = reader.read();
  // Leftover bytes would mean the reader stopped early, so every decode here also checks that the
  // whole input was consumed.
  EXPECT_EQ(reader.availableBytes(), 0u);
  return v;
}

// Returns the thrown message, or "no error" when reading succeeds, so a table row can compare the
// expected message directly.
std::string errorOf(const ByteVec& bytes, const TypeRegistry& registry) {
  try {
    BinaryReader reader(bytes, registry);
    reader.read();
  } catch (const BoxwellError& e) {
    return e.what();
  }
  return "no error";
}

std::string writeErrorOf(const Value& value, const TypeRegistry& registry) {
  try {
    encode(value, registry);
  } catch (const BoxwellError& e) {
    return e.what();
  }
  return "no error";
}

// One golden row: a label for failure output, the value, and its expected encoding as spaced hex.
struct Golden {
  const char* name;
  Value value;
  const char* bytes;
};

TEST(ValueCodec, EveryTypeIdRoundTripsWithHandComputedBytes) {
  TypeRegistry registry;
  // In the object list row, key 1 is written as marker 00 with four bytes, and key "k" as marker
  // 01, a one-byte length and the letter.
  auto objects = std::make_shared<ObjectList>("memos", std::vector<Key>{1, "k"});
  const std::vector<Golden> table = {
      {"null", Value(), "00"},
      {"integer", Value(1), "01 000000000000F03F"},
      {"negative integer", Value(-5), "01 00000000000014C0"},
      {"double", Value(2.5), "02 0000000000000440"},
      {"true", Value(true), "03 01"},
      {"false", Value(false), "03 00"},
      {"text", Value("\xC3\xA9"), "04 02000000 C3A9"},
      {"empty text", Value(""), "04 00000000"},
      {"bytes", Value(Bytes{1, 2}), "05 02000000 0102"},
      {"empty bytes", Value(Bytes{}), "05 00000000"},
      {"integer list", Value(IntList{1, -5}), "06 02000000 000000000000F03F 00000000000014C0"},
      {"double list", Value(DoubleList{2.5}), "07 01000000 0000000000000440"},
      {"empty double list", Value(DoubleList{}), "07 00000000"},
      {"boolean list", Value(BoolList{true, false}), "08 02000000 0100"},
      {"text list", Value(StringList{"a", ""}), "09 02000000 01000000 61 00000000"},
      {"same texts as general list", Value(ValueList{"a", ""}),
       "0A 02000000 04 01000000 61 04 00000000"},
      {"list holding null", Value(ValueList{Value(), 1}), "0A 02000000 00 01 000000000000F03F"},
      {"empty list", Value(ValueList{}), "0A 00000000"},
      {"nested empty list", Value(ValueList{ValueList{}}), "0A 01000000 0A 00000000"},
      {"map", Value(ValueMap{{"a", 1}}), "0B 01000000 04 01000000 61 01 000000000000F03F"},
      {"empty map", Value(ValueMap{}), "0B 00000000"},
      {"nested map", Value(ValueMap{{1, ValueMap{{"b", ValueList{true}}}}}),
       "0B 01000000 01 000000000000F03F 0B 01000000 04 01000000 62 0A 01000000 0301"},
      {"object list", Value(objects), "0C 02000000 05 6D656D6F73 00 01000000 01 01 6B"},
      {"legacy date-time", Value(DateTimeWithoutTZ{1000}), "10 0000000000408F40"},
      {"big integer of 20 digits", Value(BigInt::parse("12345678901234567890")),
       "11 14 3132333435363738393031323334353637383930"},
      {"negative big integer", Value(BigInt::parse("-5")), "11 02 2D35"},
      {"UTC date-time at the epoch", Value(DateTime{0, true}), "12 0000000000000000 01"},
      {"local date-time 1 ms before the epoch", Value(DateTime{-1, false}),
       "12 000000000000F0BF 00"},
      {"local date-time a day before 1970", Value(DateTime{-86400000, false}),
       "12 00000000709994C1 00"},
      {"UTC date-time in year 1", Value(DateTime{-62135596800000, true}),
       "12 00006C168941CCC2 01"},
  };
  // Each row is checked in both directions: the value must encode to exactly these bytes, and the
  // bytes must decode back to the value.
  for (const Golden& g : table) {
    const ByteVec expected = hex(g.bytes);
    EXPECT_EQ(encode(g.value, registry), expected) << g.name;
    const Value back = decode(expected, registry);
    // Object lists are compared by box name and stored keys instead of with ==.
    if (g.value.kind() == Value::Kind::objectList) {
      ASSERT_EQ(back.kind(), Value::Kind::objectList);
      EXPECT_EQ(back.asObjectList()->boxName(), "memos");
      EXPECT_EQ(back.asObjectList()->storedKeys(), (std::vector<Key>{1, "k"}));
    } else {
      EXPECT_EQ(back, g.value) << g.name << ": " << back.toString();
    }
  }
}

TEST(ValueCodec, NumbersFollowTheFloat64Rules) {
  TypeRegistry registry;
  const std::int64_t twoTo53 = std::int64_t{1} << 53;
  // 2^53 + 1 has no exact double, so it comes back as 2^53, while 2^53 and -2^53 survive
  // unchanged.
  EXPECT_EQ(decode(encode(Value(twoTo53 + 1), registry), registry), Value(twoTo53));
  EXPECT_EQ(decode(encode(Value(twoTo53), registry), registry), Value(twoTo53));
  EXPECT_EQ(decode(encode(Value(-twoTo53), registry), registry), Value(-twoTo53));
  // Reading truncates toward zero: 2.9 and -2.9 as integers.
  EXPECT_EQ(decode(hex("01 3333333333330740"), registry), Value(2));
  EXPECT_EQ(decode(hex("01 33333333333307C0"), registry), Value(-2));
  // Beyond the 64-bit range an integer is clamped rather than converted out of range.
  EXPECT_EQ(decode(hex("01 408CB5781DAF1544"), registry), Value(std::numeric_limits<std::int64_t>::max()));
  // Doubles keep every bit, NaN and signed zero included.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // For this round trip to pass, Value's == must treat NaN as equal to itself.
  EXPECT_EQ(decode(encode(Value(nan), registry), registry), Value(nan));
  // Value equality tells 0.0 from -0.0, so the list round trip below really checks that the sign
  // of zero survived.
  EXPECT_NE(Value(0.0), Value(-0.0));
  EXPECT_EQ(decode(encode(Value(DoubleList{-0.0, INFINITY}), registry), registry),
            Value(DoubleList{-0.0, INFINITY}));
}

TEST(ValueCodec, DateTimesDropMicrosecondsByFlooring) {
  // Flooring, not truncation: -1 and -1000 microseconds both fall in millisecond -1, -1001 reaches
  // -2, and 1999 stays at 1.
  EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(-1, false).millisecondsSinceEpoch, -1);
  EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(-1000, false).millisecondsSinceEpoch, -1);
  EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(-1001, true).millisecondsSinceEpoch, -2);
  EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(1999, true).millisecondsSinceEpoch, 1);
  TypeRegistry registry;
  EXPECT_EQ(encode(Value(DateTime::fromMicrosecondsSinceEpoch(-1, false)), registry),
            hex("12 000000000000F0BF 00"));
  // The range limit itself still round-trips.
  const DateTime edge{DateTime::kMaxMillisecondsSinceEpoch, true};
  EXPECT_EQ(decode(encode(Value(edge), registry), registry), Value(edge));
}

TEST(ValueCodec, MapsKeepFileOrderAndALaterDuplicateWins) {
  TypeRegistry registry;
  // {"b": 1, "a": 2, "b": 3} reads as {"b": 3, "a": 2}.
  const Value v = decode(hex("0B 03000000 "
                             "04 01000000 62 01 000000000000F03F "
                             "04 01000000 61 01 0000000000000040 "
                             "04 01000000 62 01 0000000000000840"),
                         registry);
  const ValueMap& m = v.asMap();
  // The duplicate "b" replaced 1 with 3 but kept its first position ahead of "a".
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m.entries()[0].first, Value("b"));
  EXPECT_EQ(m.entries()[0].second, Value(3));
  EXPECT_EQ(m.entries()[1].first, Value("a"));
  // Large maps (past the lookup index threshold) behave the same, also after copy and move.
  ValueMap big;
  // Keys 0 to 49 are each set twice, the second time to i + 50, so key 7 ends at 57 and keeps slot
  // 7.
  for (int i = 0; i < 100; ++i) big.set(Value(i % 50), Value(i));
  ValueMap copy = big;
  ValueMap moved = std::move(copy);
  ASSERT_EQ(moved.size(), 50u);
  EXPECT_EQ(*moved.find(Value(7)), Value(57));
  EXPECT_EQ(moved.entries()[7].first, Value(7));
  // The text "7" is a different key from the integer 7.
  EXPECT_EQ(moved.find(Value("7")), nullptr);
  moved.set(Value("new"), Value(1));
  // Adding after the move checks that the moved map's lookup still finds new keys.
  EXPECT_EQ(*moved.find(Value("new")), Value(1));
  EXPECT_EQ(decode(encode(Value(moved), registry), registry), Value(moved));
}

TEST(ValueCodec, DecodingErrors) {
  TypeRegistry registry;
  const std::string notEnough = "BoxwellError: Not enough bytes available.";
  const std::string badUtf8 = "BoxwellError: Malformed UTF-8 text.";
  struct Case {
    const char* name;
    ByteVec bytes;
    std::string message;
  };
  // 200 nested one-element lists closed by a null, well past the 128-level limit.
  ByteVec deep;
  for (int i = 0; i < 200; ++i) {
    for (std::uint8_t b : hex("0A 01000000")) deep.push_back(b);
  }
  deep.push_back(0);
  // Counts near 2^32 must fail as not enough bytes, just like a truly short buffer. The UTF-8 rows
  // reject truncated, lone-continuation, overlong, surrogate and above-U+10FFFF sequences, also
  // inside a text list.
  const std::vector<Case> cases = {
      {"nothing", {}, notEnough},
      {"cut float64", hex("01 0000"), notEnough},
      {"text longer than the bytes", hex("04 05000000 61"), notEnough},
      {"text count near 2^32", hex("04 FFFFFFFF 61"), notEnough},
      {"byte list past the end", hex("05 03000000 0102"), notEnough},
      {"integer list past the end", hex("06 02000000 000000000000F03F"), notEnough},
      {"huge text list count", hex("09 FFFFFFFF 00000000"), notEnough},
      {"huge value list count", hex("0A FFFFFFFF 00"), notEnough},
      {"huge map count", hex("0B FFFFFFFF 00 00"), notEnough},
      {"huge object list count", hex("0C FFFFFFFF 00 0000"), notEnough},
      {"object list key type 2", hex("0C 01000000 01 61 02"),
       "BoxwellError: Unsupported key type. Frame might be corrupted."},
      {"truncated sequence", hex("04 02000000 C328"), badUtf8},
      {"lone continuation", hex("04 01000000 80"), badUtf8},
      {"overlong slash", hex("04 02000000 C0AF"), badUtf8},
      {"encoded surrogate", hex("04 03000000 EDA080"), badUtf8},
      {"above U+10FFFF", hex("04 04000000 F4908080"), badUtf8},
      {"bad UTF-8 in a text list", hex("09 01000000 01000000 FF"), badUtf8},
      {"unknown type id 13", hex("0D"),
       "BoxwellError: Cannot read, unknown typeId: 13. Did you forget to register an adapter?"},
      {"unknown type id 255", hex("FF"),
       "BoxwellError: Cannot read, unknown typeId: 255. Did you forget to register an adapter?"},
      {"NaN as integer", hex("01 000000000000F87F"),
       "BoxwellError: Cannot read a non-finite number as an integer."},
      {"infinity in integer list", hex("06 01000000 000000000000F07F"),
       "BoxwellError: Cannot read a non-finite number as an integer."},
      {"date-time past the range", hex("12 0100DCC208B23E43 01"),
       "BoxwellError: Date-time out of range: 8640000000000001 milliseconds since the epoch."},
      {"legacy date-time infinite", hex("10 000000000000F0FF"),
       "BoxwellError: Cannot read a non-finite number as an integer."},
      {"date-time without flag", hex("12 0000000000000000"), notEnough},
      {"big integer not decimal", hex("11 02 3161"), "BoxwellError: Invalid big integer text."},
      {"empty big integer", hex("11 00"), "BoxwellError: Invalid big integer text."},
      {"big integer sign only", hex("11 01 2D"), "BoxwellError: Invalid big integer text."},
      {"nesting too deep", deep, "BoxwellError: Value nesting deeper than 128 levels."},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.bytes, registry), c.message) << c.name;
  // A text read as a view into the buffer is checked exactly as one read as a copy.
  for (const Case& c : cases) {
    // Only text rows start with type 4; skipping that byte leaves the reader at the length field,
    // where readStringView begins.
    if (c.bytes.empty() || c.bytes[0] != 0x04) continue;
    std::string error = "no error";
    try {
      BinaryReader reader(c.bytes, registry);
      reader.skip(1);
      reader.readStringView();
    } catch (const BoxwellError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.message) << c.name;
  }
}

TEST(ValueCodec, ATextViewIsTheTextAndLeavesTheReaderAfterIt) {
  TypeRegistry registry;
  const ByteVec bytes = hex("04 03000000 E282AC 00");
  BinaryReader reader(bytes, registry);
  EXPECT_EQ(reader.peekByte(), 0x04);
  // peekByte did not move the reader, so readByte sees the same type byte.
  EXPECT_EQ(reader.readByte(), 0x04);
  EXPECT_EQ(reader.readStringView(), "\xE2\x82\xAC");
  // The view consumed the length field and exactly three bytes, leaving the trailing null next.
  EXPECT_EQ(reader.peekByte(), 0x00);
  EXPECT_EQ(reader.read(), Value());
  // At the end, peeking throws rather than returning a sentinel.
  EXPECT_THROW(reader.peekByte(), BoxwellError);
}

TEST(ValueCodec, ObjectListNamesAreOneBytePerCharacter) {
  TypeRegistry registry;
  auto latin = std::make_shared<ObjectList>("caf\xC3\xA9", std::vector<Key>{});
  // The last character takes two UTF-8 bytes in memory but one byte on disk, so the length byte 04
  // counts characters, and reading restores the UTF-8 form.
  EXPECT_EQ(encode(Value(latin), registry), hex("0C 00000000 04 636166E9"));
  const Value back = decode(hex("0C 00000000 04 636166E9"), registry);
  EXPECT_EQ(back.asObjectList()->boxName(), "caf\xC3\xA9");
  // A resolving list writes the keys it holds now.
  struct Resolving : ObjectList {
    Resolving() : ObjectList("b", {1, 2}) {}
    // The writer asks keysToWrite, not the keys given at construction, so only key 2 goes out.
    std::vector<Key> keysToWrite() override { return {2}; }
  };
  EXPECT_EQ(encode(Value(std::shared_ptr<ObjectList>(std::make_shared<Resolving>())), registry),
            hex("0C 01000000 01 62 00 02000000"));
  // The registry's factory builds what the reader returns.
  registry.setObjectListFactory([](std::string, std::vector<Key>) {
    return std::make_shared<Resolving>();
  });
  EXPECT_NE(std::dynamic_pointer_cast<Resolving>(decode(hex("0C 00000000 01 61"), registry).asObjectList()),
            nullptr);
}

TEST(ValueCodec, WriterRefusesWhatCouldNotBeReadBack) {
  TypeRegistry registry;
  Value deep = Value(ValueList{});
  // The starting list plus 200 wrappers gives 201 levels, beyond the 128 the writer accepts.
  for (int i = 0; i < 200; ++i) deep = Value(ValueList{deep});
  struct Case {
    const char* name;
    Value value;
    std::string message;
  };
  // The digit and name limits match their one-byte length fields, as the big integer and object
  // list golden rows show.
  const std::vector<Case> cases = {
      {"invalid UTF-8 text", Value(std::string("\xFF")),
       "BoxwellError: Cannot write a text that is not valid UTF-8."},
      {"invalid UTF-8 in a text list", Value(StringList{"ok", std::string("\xC3")}),
       "BoxwellError: Cannot write a text that is not valid UTF-8."},
      {"date-time out of range", Value(DateTime{DateTime::kMaxMillisecondsSinceEpoch + 1, true}),
       "BoxwellError: Date-time out of range: 8640000000000001 milliseconds since the epoch."},
      {"legacy date-time out of range", Value(DateTimeWithoutTZ{-DateTime::kMaxMillisecondsSinceEpoch - 1}),
       "BoxwellError: Date-time out of range: -8640000000000001 milliseconds since the epoch."},
      {"big integer of 256 digits", Value(BigInt::parse(std::string(256, '7'))),
       "BoxwellError: Cannot write a big integer of more than 255 digits."},
      {"object list name above U+00FF",
       Value(std::make_shared<ObjectList>("\xC4\x80", std::vector<Key>{})),
       "BoxwellError: Cannot write an object list whose box name holds a character above U+00FF."},
      {"object list name of 256 characters",
       Value(std::make_shared<ObjectList>(std::string(256, 'n'), std::vector<Key>{})),
       "BoxwellError: Cannot write an object list whose box name is longer than 255 characters."},
      {"nesting too deep", deep, "BoxwellError: Cannot write a value nested deeper than 128 levels."},
  };
  for (const Case& c : cases) EXPECT_EQ(writeErrorOf(c.value, registry), c.message) << c.name;
  // 255 digits is the limit and round-trips.
  const Value longest = Value(BigInt::parse(std::string(255, '7')));
  // 255 digits still fits the one-byte length.
  EXPECT_EQ(decode(encode(longest, registry), registry), longest);
}

TEST(ValueCodec, BigIntegerTextIsCanonical) {
  // Parsing drops a leading plus, leading zeros and the sign of zero.
  EXPECT_EQ(BigInt::parse("+007").toString(), "7");
  EXPECT_EQ(BigInt::parse("-0").toString(), "0");
  EXPECT_EQ(BigInt::parse("-000120").toString(), "-120");
  EXPECT_EQ(BigInt(-42).toString(), "-42");
  // Surrounding spaces and exponent forms are rejected rather than trimmed or expanded.
  EXPECT_THROW(BigInt::parse(" 1"), BoxwellError);
  EXPECT_THROW(BigInt::parse("1e3"), BoxwellError);
}

TEST(ValueCodec, BufferGrowsToAPowerOfTwoOfTwiceTheNeed) {
  TypeRegistry registry;
  BinaryWriter writer(registry);
  EXPECT_EQ(writer.capacity(), 4096u);
  for (int i = 0; i < 4090; ++i) writer.writeByte(i);
  writer.writeDouble(1.0);
  // 4090 bytes plus an 8-byte double need 4098, past 4096; twice that is 8196, and the next power
  // of two is 16384.
  EXPECT_EQ(writer.capacity(), 16384u);
  const auto bytes = writer.toBytes();
  ASSERT_EQ(bytes.size(), 4098u);
  // Each written byte keeps only the low 8 bits of its int, so byte 4089 holds 4089 mod 256.
  EXPECT_EQ(bytes[4089], static_cast<std::uint8_t>(4089));
  // The double is stored low byte first, so its last byte is the high byte of 1.0, 0x3F.
  EXPECT_EQ(bytes[4097], 0x3F);
}

TEST(ValueCodec, CheckedAccessorsNameBothKinds) {
  try {
    Value(5).asString();
    FAIL();
  } catch (const BoxwellError& e) {
    EXPECT_STREQ(e.what(), "BoxwellError: Expected a text value but found an integer.");
  }
  // asDateTime also accepts a legacy date-time and turns it into a local, non-UTC one.
  EXPECT_EQ(Value(DateTimeWithoutTZ{5}).asDateTime(), (DateTime{5, false}));
  EXPECT_EQ(Value().asOptionalString(), std::nullopt);
  // The optional accessor allows null, not a value of another kind.
  EXPECT_THROW(Value(1).asOptionalDateTime(), BoxwellError);
  // An empty optional becomes null, and a filled one equals the plain text value.
  EXPECT_EQ(Value(std::optional<std::string>()).kind(), Value::Kind::null);
  EXPECT_EQ(Value(std::optional<std::string>("x")), Value("x"));
}

}  // namespace
}  // namespace boxwell
