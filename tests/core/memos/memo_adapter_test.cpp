/*
 * Checks MemoAdapter, which writes Memo records as boxwell binary frames and reads them back
 * through a TypeRegistry. Encoding is compared byte for byte with two golden records: one with
 * only the required fields and one with every field. Decoding those records must give the same
 * sync JSON. The Rec builder then writes frames by hand to show which unusual records still read,
 * such as unknown numbers, repeats and short records. It also shows which must throw BoxwellError
 * with a message naming the field, whether the value takes the fast text path or the generic one.
 */
#include "core/memos/memo_adapter.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include "boxwell/binary/binary_reader.h"
#include "boxwell/binary/binary_writer.h"
#include "boxwell/registry/type_registry.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Golden records, encoded by hand from the frame format (type byte 32, count 24, number + value).
const char* const kRequiredOnlyHex =
    "20180004020000006d310112000000a2395679420102120000741b6a56794201030402000000686904120000741b6a56"
    "7942010500060900000000070008000909000000000a09000000000b09000000000c000d09000000000e09000000000f"
    "001000110012090000000013001400150016001700";
const char* const kEveryFieldHex =
    "20180004020000006d320112000000a239567942000212000000000000f0bf01030414000000ec9588eb8595207b7b53"
    "4543555245443a307d7d04120000741b6a56794201051200f0aa1b6a56794200060902000000130000006d656d6f5f69"
    "6d616765732f315f612e706e67130000006d656d6f5f696d616765732f325f622e706e67070403000000657631081200"
    "0098216d567942010909010000000e000000766964656f732f335f632e6d70340a09010000000e000000617564696f73"
    "2f345f642e6d34610b0901000000090000006158593d3a5933513d0c040500000053656f756c0d090100000005000000"
    "696d673a310e09010000000d00000066696c65732f355f652e7064660f04020000006d3010120000403ce75579420011"
    "04070000006561726c6965721209010000001400000068747470733a2f2f6578616d706c652e636f6d2f130402000000"
    "6d3014040e0000006d645f66696c65732f6d322e6d6415040200000067311604110000005252554c453a465245513d57"
    "45454b4c5917040a000000417369612f53656f756c";

Bytes fromHex(const char* hex) {
  const QByteArray b = QByteArray::fromHex(hex);
  return Bytes(b.begin(), b.end());
}

class MemoAdapterTest : public ::testing::Test {
 protected:
  // Each fixture gets a fresh registry holding only the memo adapter, so encode and decode go
  // through it alone.
  MemoAdapterTest() { registry_.registerAdapter(std::make_shared<MemoAdapter>()); }

  Bytes encode(const MemoPtr& m) {
    boxwell::BinaryWriter w(registry_);
    // Wrapping the memo in a generic Value makes the writer find its adapter through the registry.
    w.write(boxwell::Value(m));
    auto span = w.toBytes();
    return Bytes(span.begin(), span.end());
  }
  MemoPtr decode(const Bytes& bytes) {
    boxwell::BinaryReader r(bytes, registry_);
    return r.read().asRecord<Memo>();
  }

  boxwell::TypeRegistry registry_;
};

// createdAt is given in microseconds, but the golden bytes read back as the millisecond value, so
// the binary form drops the microseconds.
MemoPtr requiredOnly() {
  return Memo::create("m1", "hi", DateTime::fromMillisecondsSinceEpoch(1741132800000, true),
                      DateTime::fromMillisecondsSinceEpoch(1741183629120, true),
                      DateTime::fromMicrosecondsSinceEpoch(1741183629120456, true));  // µs dropped
}

// A timestamp of -1 ms sits just before the epoch. The mix of UTC and local flags on the
// date-times checks that each value keeps its own flag through the bytes.
MemoPtr everyField() {
  return Memo::create(
      "m2", QString::fromUtf8("안녕 {{SECURED:0}}"), DateTime::fromMillisecondsSinceEpoch(1741132800000, false),
      DateTime::fromMillisecondsSinceEpoch(-1, true), DateTime::fromMillisecondsSinceEpoch(1741183629120, true),
      {.updatedAt = DateTime::fromMillisecondsSinceEpoch(1741183629999, false),
       .imagePaths = {"memo_images/1_a.png", "memo_images/2_b.png"},
       .calendarEventId = "ev1",
       .eventEndTime = DateTime::fromMillisecondsSinceEpoch(1741186800000, true),
       .videoPaths = {"videos/3_c.mp4"},
       .audioPaths = {"audios/4_d.m4a"},
       .encryptedSegments = {"aXY=:Y3Q="},
       .eventLocation = "Seoul",
       .securedMediaIndices = {"img:1"},
       .filePaths = {"files/5_e.pdf"},
       .quotedMemoId = "m0",
       .quotedMemoDate = DateTime::fromMillisecondsSinceEpoch(1741046400000, false),
       .quotedMemoPreview = "earlier",
       .linkCardUrls = {"https://example.com/"},
       .originId = "m0",
       .mdFilePath = "md_files/m2.md",
       .recurrenceGroupId = "g1",
       .recurrenceRule = "RRULE:FREQ=WEEKLY",
       .eventTimezone = "Asia/Seoul"});
}

TEST_F(MemoAdapterTest, WritesTheGoldenBytes) {
  EXPECT_EQ(encode(requiredOnly()), fromHex(kRequiredOnlyHex));
  EXPECT_EQ(encode(everyField()), fromHex(kEveryFieldHex));
}

TEST_F(MemoAdapterTest, ReadsTheGoldenBytesBack) {
  const MemoPtr a = decode(fromHex(kRequiredOnlyHex));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->createdAt, DateTime::fromMillisecondsSinceEpoch(1741183629120, true));
  EXPECT_EQ(a->toSyncJson()["createdAt"].toString(), "2025-03-05T14:07:09.120Z");  // no µs digits
  // Both sides go through sync JSON. Cutting the source's six fraction digits to three states
  // exactly the precision the binary form loses.
  EXPECT_EQ(a->toSyncJsonText(), Memo::fromSyncJson(requiredOnly()->toSyncJson())->toSyncJsonText().replace("120456", "120"));
  const MemoPtr b = decode(fromHex(kEveryFieldHex));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->toSyncJsonText(), everyField()->toSyncJsonText());
  // In everyField, date was made local and timestamp UTC, and decoding must keep both flags.
  EXPECT_FALSE(b->date.isUtc());
  EXPECT_TRUE(b->timestamp.isUtc());
}

// Builds records by hand: count, then (number, encoded value) pairs.
struct Rec {
  // The frame starts with type byte 32, and the constructor appends the field count. Callers must
  // then append exactly that many number-and-value pairs. Sizes go in the first of four bytes with
  // the rest zero, so any text or list built here must stay under 256.
  Bytes b{32};
  explicit Rec(int count) { b.push_back(static_cast<std::uint8_t>(count)); }
  Rec& raw(std::initializer_list<int> bytes) {
    for (int x : bytes) b.push_back(static_cast<std::uint8_t>(x));
    return *this;
  }
  Rec& text(int n, const std::string& s) {
    // Value tag 4 marks a text: length, then the bytes with no terminator.
    raw({n, 4, int(s.size()), 0, 0, 0});
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Rec& date(int n) { return raw({n, 18, 0, 0, 0, 0, 0, 0, 0, 0, 1}); }  // the epoch, UTC
  // A text list (9), and the same texts as a generic list (10) of tagged texts.
  Rec& texts(int n, std::initializer_list<std::string> list) { return textList(n, 9, false, list); }
  // In a generic list each element carries its own tag 4 before its length, while a text list
  // holds bare length-prefixed texts.
  Rec& genericTexts(int n, std::initializer_list<std::string> list) { return textList(n, 10, true, list); }
  // Writes the five required fields, numbers 0 to 4, and these count toward the Rec's count.
  Rec& required() { return text(0, "id").date(1).date(2).text(3, "c").date(4); }

 private:
  Rec& textList(int n, int type, bool tagged, std::initializer_list<std::string> list) {
    raw({n, type, int(list.size()), 0, 0, 0});
    for (const std::string& s : list) {
      if (tagged) raw({4});
      raw({int(s.size()), 0, 0, 0});
      b.insert(b.end(), s.begin(), s.end());
    }
    return *this;
  }
};

TEST_F(MemoAdapterTest, ShortRecordsUnknownAndRepeatedNumbers) {
  // Only the required fields decodes to the same memo as one created with those values and every
  // optional at its default.
  const MemoPtr onlyRequired = decode(Rec(5).required().b);
  ASSERT_TRUE(onlyRequired);
  EXPECT_EQ(onlyRequired->toSyncJsonText(),
            Memo::create("id", "c", DateTime::fromMillisecondsSinceEpoch(0, true), DateTime::fromMillisecondsSinceEpoch(0, true),
                         DateTime::fromMillisecondsSinceEpoch(0, true))
                ->toSyncJsonText());

  // Numbers the adapter does not know, here 30 and 200, are skipped whatever their type, as long
  // as their values are well formed.
  const MemoPtr extra = decode(Rec(7).required().text(30, "ignored").raw({200, 9, 1, 0, 0, 0, 1, 0, 0, 0, 'x'}).b);
  ASSERT_TRUE(extra);
  EXPECT_EQ(extra->toSyncJsonText(), onlyRequired->toSyncJsonText());

  // When a number repeats the last value wins, even a null (tag 0) that clears an earlier text.
  const MemoPtr repeated = decode(Rec(8).required().text(0, "second").text(7, "ev").raw({7, 0}).b);
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->id, "second");
  EXPECT_FALSE(repeated->calendarEventId.has_value());  // the later null wins

  // A generic list holding texts is read as a text list.
  const MemoPtr generic = decode(Rec(6).required().raw({6, 10, 1, 0, 0, 0, 4, 1, 0, 0, 0, 'p'}).b);
  ASSERT_TRUE(generic);
  EXPECT_EQ(generic->imagePaths, QStringList{"p"});
}

// Required fields must be present, non-null and of their own type. Optional texts and dates may be
// null but not another type, and lists must be lists of texts.
TEST_F(MemoAdapterTest, RefusesMissingAndMistypedFields) {
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"no id", Rec(4).date(1).date(2).text(3, "c").date(4).b},
      {"no createdAt", Rec(4).text(0, "id").date(1).date(2).text(3, "c").b},
      {"null id", Rec(5).raw({0, 0}).date(1).date(2).text(3, "c").date(4).b},
      {"date is a text", Rec(5).text(0, "id").text(1, "2025-03-05").date(2).text(3, "c").date(4).b},
      {"content is a boolean", Rec(5).text(0, "id").date(1).date(2).raw({3, 3, 1}).date(4).b},
      {"optional text is a boolean", Rec(6).required().raw({7, 3, 1}).b},
      {"optional date is a text", Rec(6).required().text(5, "soon").b},
      {"list is a text", Rec(6).required().text(6, "p").b},
      {"generic list with a number", Rec(6).required().raw({9, 10, 1, 0, 0, 0, 3, 1}).b},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(decode(c.bytes), boxwell::BoxwellError) << c.name;
  }
  Bytes cut = fromHex(kRequiredOnlyHex);
  // Dropping the last three bytes leaves the final value incomplete. The check goes by the message
  // through std::exception, not the exception type.
  cut.resize(cut.size() - 3);
  try {
    decode(cut);
    ADD_FAILURE() << "a cut record was read";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Not enough bytes available."), std::string::npos) << e.what();
  }
}

// Texts, text lists and nulls are decoded without going through the generic value; every other
// kind still is. Mixing the two for one field, damaged counts and bad text must read (or fail)
// exactly as the generic path does, with the same messages.
TEST_F(MemoAdapterTest, FastAndGenericDecodingAgree) {
  // error is a substring of the expected message. For rows that read, imagePaths and
  // calendarEventId hold what the last occurrence of each field left.
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;  // nullptr: reads
    QStringList imagePaths = {};
    std::optional<QString> calendarEventId = {};
  } cases[] = {
      {"text list, then a generic list", Rec(7).required().texts(6, {"a"}).genericTexts(6, {"g", "h"}).b,
       nullptr, {"g", "h"}},
      {"generic list, then a text list", Rec(7).required().genericTexts(6, {"g"}).texts(6, {"t"}).b, nullptr, {"t"}},
      {"text list, then null", Rec(7).required().texts(6, {"a"}).raw({6, 0}).b, nullptr},
      {"date-time, then a text", Rec(7).required().date(7).text(7, "ev").b, nullptr, {}, QString("ev")},
      {"text, then a date-time", Rec(7).required().text(0, "x").date(0).b,
       "Memo field 0 (id) must be a text but is DateTime."},
      {"text, then a boolean", Rec(7).required().text(7, "ev").raw({7, 3, 1}).b,
       "Memo field 7 (calendarEventId) must be a text or null but is bool."},
      {"text list where a text is due", Rec(6).required().texts(7, {"a"}).b,
       "Memo field 7 (calendarEventId) must be a text or null but is List<String>."},
      {"text where a list is due", Rec(6).required().text(6, "p").b,
       "Memo field 6 (imagePaths) must be a list of texts but is String."},
      {"text where a date-time is due", Rec(5).text(0, "id").text(1, "d").date(2).text(3, "c").date(4).b,
       "Memo field 1 (date) must be a date-time or null but is String."},
      {"null where a text is required", Rec(5).raw({3, 0}).text(0, "id").date(1).date(2).date(4).b,
       "Memo field 3 (content) must be a text but is Null."},
      {"text list count past the end", Rec(6).required().raw({6, 9, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0}).b,
       "Not enough bytes available."},
      {"text list one text short", Rec(6).required().raw({6, 9, 2, 0, 0, 0, 1, 0, 0, 0, 'a', 1, 0, 0}).b,
       "Not enough bytes available."},
      {"malformed UTF-8 in a text list", Rec(6).required().raw({6, 9, 1, 0, 0, 0, 1, 0, 0, 0, 0xff}).b,
       "Malformed UTF-8 text."},
      {"malformed UTF-8 in a text", Rec(6).required().raw({7, 4, 2, 0, 0, 0, 0xc3, 0x28}).b,
       "Malformed UTF-8 text."},
      {"text cut short", Rec(6).required().raw({7, 4, 9, 0, 0, 0, 'a'}).b, "Not enough bytes available."},
      {"a later field of another kind is dropped", Rec(6).required().date(24).b, nullptr},
  };
  // Only the last value of a repeated field is type-checked. A date-time then a text for field 7
  // reads, but a text then a date-time for id fails. A count of 0xffffffff, or a length past the
  // end, fails with the same short-data message as a cut record.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error == nullptr) {
      const MemoPtr m = decode(c.bytes);
      ASSERT_TRUE(m);
      EXPECT_EQ(m->imagePaths, c.imagePaths);
      EXPECT_EQ(m->calendarEventId, c.calendarEventId);
      continue;
    }
    try {
      decode(c.bytes);
      ADD_FAILURE() << "read";
    } catch (const boxwell::BoxwellError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
}

// Adapters hold no state: any two compare equal and both hash to 0.
TEST(MemoAdapter, EqualityAndHash) {
  MemoAdapter a, b;
  EXPECT_TRUE(a == b);
  EXPECT_EQ(a.hashCode(), b.hashCode());
  EXPECT_EQ(a.hashCode(), 0u);
}

}  // namespace
