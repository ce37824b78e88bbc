/*
 * Checks the on-disk frame codec: BinaryWriter::writeFrame encodes a Frame,
 * BinaryReader::readFrame decodes it at a byte offset, and Crc32 seals it. The tests build frames
 * by hand as a four-byte little-endian length covering the whole frame, a body holding the key and
 * optional value, and a four-byte CRC over everything before it. Altered bodies are resealed so
 * that only the decoder's own checks can reject them. Damaged framing must give an empty optional
 * with no bytes used, while a frame whose CRC matches but whose body cannot be decoded must throw
 * BoxwellError with an exact message.
 */
#include <gtest/gtest.h>

#include <vector>

#include "boxwell/binary/binary_reader.h"
#include "boxwell/binary/binary_writer.h"
#include "boxwell/binary/frame.h"
#include "boxwell/crypto/crc32.h"
#include "boxwell/registry/type_registry.h"
#include "boxwell/util/boxwell_error.h"

namespace boxwell {
namespace {

using ByteVec = std::vector<std::uint8_t>;

// Encodes one frame with a fresh writer, optionally reports the length writeFrame returns, and
// copies the bytes into a vector.
ByteVec encode(const Frame& frame, const TypeRegistry& registry, std::uint32_t* length = nullptr) {
  BinaryWriter writer(registry);
  const std::uint32_t l = writer.writeFrame(frame);
  if (length) *length = l;
  auto bytes = writer.toBytes();
  return ByteVec(bytes.begin(), bytes.end());
}

std::uint32_t crcOf(const ByteVec& bytes, std::size_t from, std::size_t n) {
  return Crc32::compute(bytes, from, n);
}

// Rewrites the CRC of a frame at `at` of length l so a deliberately odd body passes the check.
void reseal(ByteVec& bytes, std::size_t at, std::size_t l) {
  // The CRC covers the length field and the body, the first l - 4 bytes, and is stored low byte
  // first in the last four.
  const std::uint32_t crc = crcOf(bytes, at, l - 4);
  for (int i = 0; i < 4; ++i) bytes[at + l - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
}

TEST(FrameCodec, WorkedExamplesByteForByte) {
  TypeRegistry registry;
  std::uint32_t length = 0;
  EXPECT_EQ(encode(Frame::put("a", true), registry, &length),
            (ByteVec{0x0D, 0, 0, 0, 0x01, 0x01, 0x61, 0x03, 0x01, 0x6E, 0x7F, 0xA5, 0x87}));
  // The returned length equals both the leading length field and the number of bytes written.
  EXPECT_EQ(length, 13u);
  EXPECT_EQ(encode(Frame::deletion(7), registry, &length),
            (ByteVec{0x0D, 0, 0, 0, 0x00, 0x07, 0, 0, 0, 0x40, 0xCB, 0x91, 0x8A}));
  EXPECT_EQ(length, 13u);
}

TEST(FrameCodec, Crc32MatchesTheStandardCheckValueAtEveryAlignment) {
  const std::string check = "123456789";
  ByteVec bytes(check.begin(), check.end());
  EXPECT_EQ(Crc32::compute(bytes), 0xCBF43926u);
  // Empty input checks that the all-ones start and the final inversion cancel to zero.
  EXPECT_EQ(Crc32::compute(ByteVec{}), 0u);
  // The fast paths (eight-byte table stride, 64- and 16-byte folding blocks) must agree with a
  // bit-wise reference over lengths around every block edge, at every alignment, and when the
  // bytes come in pieces that split the blocks.
  ByteVec data(1100);
  // Adding i >> 8 shifts each 256-byte run, so the pattern does not repeat and a misplaced block
  // changes the result.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 37 + 11 + (i >> 8));
  // Bit-at-a-time reflected CRC-32 with an all-ones start and final inversion, the form every fast
  // path must agree with.
  auto reference = [&](std::size_t off, std::size_t n) {
    std::uint32_t ref = 0xFFFFFFFFu;
    for (std::size_t i = off; i < off + n; ++i) {
      ref ^= data[i];
      for (int k = 0; k < 8; ++k) ref = (ref & 1) ? 0xEDB88320u ^ (ref >> 1) : ref >> 1;
    }
    return ref ^ 0xFFFFFFFFu;
  };
  // Offsets 0 to 16 cover every residue modulo 8 and 16; lengths go one by one up to 300, then in
  // steps of 61 up to the 1100 bytes.
  for (std::size_t off = 0; off < 17; ++off) {
    for (std::size_t n = 0; off + n <= data.size(); n += (n < 300 ? 1 : 61)) {
      ASSERT_EQ(Crc32::compute(data, off, n), reference(off, n)) << off << " " << n;
    }
  }
  // Cuts at and around block edges, so state carried across update calls must give the same result
  // as a single pass.
  for (std::size_t cut : {1u, 15u, 63u, 64u, 65u, 200u, 1000u}) {
    std::uint32_t state = Crc32::update(Crc32::start(), data.data(), cut);
    state = Crc32::update(state, data.data() + cut, data.size() - cut);
    EXPECT_EQ(Crc32::finish(state), reference(0, data.size())) << cut;
  }
}

TEST(FrameCodec, ReadsBackFramesWithOffsetsAndLengths) {
  TypeRegistry registry;
  BinaryWriter writer(registry);
  const std::uint32_t l1 = writer.writeFrame(Frame::put("a", true));
  const std::uint32_t l2 = writer.writeFrame(Frame::deletion(7));
  const std::uint32_t l3 = writer.writeFrame(Frame::put(4294967295LL, ValueMap{{"x", 1}}));
  auto bytes = writer.toBytes();
  BinaryReader reader(bytes, registry);

  auto f1 = reader.readFrame(0);
  ASSERT_TRUE(f1);
  EXPECT_EQ(f1->key, Key("a"));
  EXPECT_EQ(f1->value, Value(true));
  EXPECT_FALSE(f1->deleted);
  EXPECT_EQ(f1->length, l1);
  EXPECT_EQ(f1->offset, 0);

  // Each frame starts where the previous one ended, so offsets are running sums of the returned
  // lengths.
  auto f2 = reader.readFrame(l1);
  ASSERT_TRUE(f2);
  EXPECT_TRUE(f2->deleted);
  // A deletion carries no value, so the optional is empty.
  EXPECT_FALSE(f2->value);
  EXPECT_EQ(f2->key, Key(7));
  EXPECT_EQ(f2->offset, l1);

  auto f3 = reader.readFrame(l1 + l2);
  ASSERT_TRUE(f3);
  // The largest integer key, 2^32 - 1, decodes intact.
  EXPECT_EQ(f3->key, Key(4294967295LL));
  EXPECT_EQ(f3->length, l3);
  EXPECT_EQ(reader.availableBytes(), 0u);
  // With every byte used, reading at the end gives no frame instead of throwing.
  EXPECT_FALSE(reader.readFrame(l1 + l2 + l3));
}

TEST(FrameCodec, BadFramesGiveNoFrameAndNoError) {
  TypeRegistry registry;
  const ByteVec good = encode(Frame::put("a", true), registry);
  struct Case {
    const char* name;
    ByteVec bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"three bytes", {0x0D, 0, 0}});
  {
    ByteVec b = good;
    // A length below the 10 bytes of the smallest frame.
    b[0] = 7;
    cases.push_back({"length 7", b});
  }
  {
    ByteVec b = good;
    // One more than the 13 bytes present.
    b[0] = 14;
    cases.push_back({"length past the end", b});
  }
  {
    ByteVec b = good;
    b[3] = 0xFF;
    cases.push_back({"huge length", b});
  }
  {
    ByteVec b(good.begin(), good.end() - 1);
    cases.push_back({"cut short", b});
  }
  // Every single-bit flip, including flips in the length and CRC fields, must be rejected without
  // throwing.
  for (std::size_t byte = 0; byte < good.size(); ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      ByteVec b = good;
      b[byte] ^= static_cast<std::uint8_t>(1 << bit);
      BinaryReader reader(b, registry);
      std::optional<Frame> frame;
      ASSERT_NO_THROW(frame = reader.readFrame(0)) << byte << ":" << bit;
      EXPECT_FALSE(frame) << "flipped bit " << bit << " of byte " << byte;
    }
  }
  for (const Case& c : cases) {
    BinaryReader reader(c.bytes, registry);
    std::optional<Frame> frame;
    ASSERT_NO_THROW(frame = reader.readFrame(0)) << c.name;
    EXPECT_FALSE(frame) << c.name;
    // A rejected frame leaves usedBytes at 0.
    EXPECT_EQ(reader.usedBytes(), 0u) << c.name;
  }
}

TEST(FrameCodec, BodyLongerThanItsValueIsSkippedAndKeyOnlyBodyIsADeletion) {
  TypeRegistry registry;
  // Key "a" and the value true, then two spare bytes, resealed.
  ByteVec padded{0x0F, 0, 0, 0, 0x01, 0x01, 0x61, 0x03, 0x01, 0xAA, 0xBB, 0, 0, 0, 0};
  // Resealing over all 15 bytes keeps the CRC valid, so the reader has to accept the frame and
  // pass over the spare bytes.
  reseal(padded, 0, padded.size());
  ByteVec bytes = padded;
  const ByteVec next = encode(Frame::deletion(""), registry);
  bytes.insert(bytes.end(), next.begin(), next.end());

  BinaryReader reader(bytes, registry);
  auto first = reader.readFrame(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->value, Value(true));
  EXPECT_EQ(first->length, 15u);
  // usedBytes follows the length field and not the decoded value, so it lands exactly on the next
  // frame.
  EXPECT_EQ(reader.usedBytes(), 15u);
  auto second = reader.readFrame(15);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->deleted);
  EXPECT_EQ(second->length, 10u);  // the smallest frame: deletion of the empty text key is 10
  EXPECT_EQ(encode(Frame::deletion(""), registry).size(), 10u);
}

TEST(FrameCodec, GoodCrcWithUndecodableBodyThrows) {
  TypeRegistry registry;
  struct Case {
    const char* name;
    ByteVec body;  // after the length field, before the CRC
    const char* message;
  };
  const std::vector<Case> cases = {
      {"key type 2", {0x02, 0x00}, "BoxwellError: Unsupported key type. Frame might be corrupted."},
      {"type id 13", {0x00, 1, 0, 0, 0, 13},
       "BoxwellError: Cannot read, unknown typeId: 13. Did you forget to register an adapter?"},
      {"type id 31", {0x00, 1, 0, 0, 0, 31},
       "BoxwellError: Cannot read, unknown typeId: 31. Did you forget to register an adapter?"},
      {"unregistered app adapter", {0x00, 1, 0, 0, 0, 32},
       "BoxwellError: Cannot read, unknown typeId: 32. Did you forget to register an adapter?"},
      {"text past the body", {0x00, 1, 0, 0, 0, 4, 9, 0, 0, 0, 'a'},
       "BoxwellError: Not enough bytes available."},
      {"key past the body", {0x01, 5, 'a'}, "BoxwellError: Not enough bytes available."},
      {"integer key cut", {0x00, 1, 0}, "BoxwellError: Not enough bytes available."},
      {"bad UTF-8 key", {0x01, 1, 0xFF}, "BoxwellError: Malformed UTF-8 text."},
  };
  for (const Case& c : cases) {
    // Starts with a zero length and ends with a zero CRC; both are filled in once the total size
    // is known.
    ByteVec bytes{0, 0, 0, 0};
    bytes.insert(bytes.end(), c.body.begin(), c.body.end());
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    const std::size_t l = bytes.size();
    // Every case is shorter than 256 bytes, so only the low byte of the length needs setting.
    bytes[0] = static_cast<std::uint8_t>(l);
    reseal(bytes, 0, l);
    // Bytes after the frame must not be read as part of it.
    bytes.insert(bytes.end(), {'z', 'z', 'z', 'z', 'z', 'z', 'z', 'z', 'z', 'z', 'z', 'z'});
    // With the trailing padding, a reader that ignored the frame length would find enough bytes
    // and would not report the expected shortage.
    BinaryReader reader(bytes, registry);
    try {
      reader.readFrame(0);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const BoxwellError& e) {
      // The whole message is compared, including its prefix.
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
  }
}

TEST(FrameCodec, WriterRefusesKeysOutsideTheFormat) {
  TypeRegistry registry;
  // Integer keys must fit in unsigned 32 bits and text keys in 255 bytes; the last entry is text
  // the writer rejects.
  const std::vector<Key> bad = {Key(-1), Key(4294967296LL), Key(std::string(256, 'k')),
                                Key(std::string("\xC0\xAF"))};
  for (const Key& key : bad) {
    BinaryWriter writer(registry);
    EXPECT_THROW(writer.writeFrame(Frame::put(key, 1)), BoxwellError) << key.toString();
  }
  // The limits themselves round-trip.
  for (const Key& key : {Key(0), Key(4294967295LL), Key(std::string(255, 'k')), Key("")}) {
    const ByteVec bytes = encode(Frame::put(key, 1), registry);
    BinaryReader reader(bytes, registry);
    auto frame = reader.readFrame(0);
    ASSERT_TRUE(frame);
    // Each limit value decodes back to an equal key.
    EXPECT_EQ(frame->key, key);
  }
}

TEST(FrameCodec, TextForms) {
  Frame f = Frame::put("a", 1);
  f.length = 20;
  f.offset = 4;
  EXPECT_EQ(f.toString(), "Frame(key: a, value: 1, length: 20, offset: 4)");
  Frame d = Frame::deletion(7);
  d.length = 13;
  // The text form of a deletion leaves out the value and the offset.
  EXPECT_EQ(d.toString(), "Frame.deleted(key: 7, length: 13)");
}

}  // namespace
}  // namespace boxwell
