// test-tz: UTC Asia/Seoul
#include "core/memos/memo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "core/base/local_date_time.h"

namespace {

// timestamp and createdAt carry milliseconds and microseconds, which the sync map must keep.
MemoPtr requiredOnly() {
  return Memo::create("m1", "hello", DateTime::local(2025, 3, 5), DateTime::local(2025, 3, 5, 14, 7, 9, 120),
                      DateTime::local(2025, 3, 5, 14, 7, 9, 120, 456));
}

// Mixes local and UTC date-times, including an updatedAt with microseconds, so the round trip must
// keep each value's zone and precision.
MemoPtr everyField() {
  return Memo::create(
      "m2", "a {{SECURED:0}} b", DateTime::local(2025, 3, 5), DateTime::utc(2025, 3, 5, 9),
      DateTime::local(2025, 3, 5, 14, 7, 9, 120),
      {.updatedAt = DateTime::local(2025, 3, 6, 1, 2, 3, 4, 5),
       .imagePaths = {"memo_images/1_a.png", "memo_images/2_b.png"},
       .calendarEventId = "ev1",
       .eventEndTime = DateTime::utc(2025, 3, 5, 10),
       .videoPaths = {"videos/3_c.mp4"},
       .audioPaths = {"audios/4_d.m4a"},
       .encryptedSegments = {"aXY=:Y3Q="},
       .eventLocation = "Seoul",
       .securedMediaIndices = {"img:1"},
       .filePaths = {"files/5_e.pdf"},
       .quotedMemoId = "m0",
       .quotedMemoDate = DateTime::local(2025, 3, 4),
       .quotedMemoPreview = "earlier",
       .linkCardUrls = {"https://example.com/"},
       .originId = "m0",
       .mdFilePath = "md_files/m2.md",
       .recurrenceGroupId = "g1",
       .recurrenceRule = "RRULE:FREQ=WEEKLY",
       .eventTimezone = "Asia/Seoul"});
}

// The date-time fields are compared directly as values as well as through the JSON text.
void expectSameFields(const Memo& a, const Memo& b) {
  EXPECT_EQ(a.toSyncJsonText(), b.toSyncJsonText());
  EXPECT_EQ(a.date, b.date);
  EXPECT_EQ(a.timestamp, b.timestamp);
  EXPECT_EQ(a.createdAt, b.createdAt);
  EXPECT_EQ(a.updatedAt, b.updatedAt);
  EXPECT_EQ(a.eventEndTime, b.eventEndTime);
  EXPECT_EQ(a.quotedMemoDate, b.quotedMemoDate);
}

// The 24 keys are the 5 required fields, 12 optional values that are null here and 7 lists that
// are empty. createdAt keeps six fraction digits and, being local, has no zone suffix.
TEST(MemoSyncMap, RequiredOnlyHasAll24KeysWithNullsAndEmptyLists) {
  const QJsonObject map = requiredOnly()->toSyncJson();
  EXPECT_EQ(map.size(), 24);
  int nulls = 0, emptyLists = 0;
  for (const QString& key : Memo::fieldNames()) {
    ASSERT_TRUE(map.contains(key)) << key.toStdString();
    if (map[key].isNull()) ++nulls;
    if (map[key].isArray() && map[key].toArray().isEmpty()) ++emptyLists;
  }
  EXPECT_EQ(nulls, 12);
  EXPECT_EQ(emptyLists, 7);
  EXPECT_EQ(map["createdAt"].toString(), "2025-03-05T14:07:09.120456");
}

TEST(MemoSyncMap, TextKeepsFieldOrder) {
  const QByteArray text = requiredOnly()->toSyncJsonText();
  // Keys come out in field order. A date-time without microseconds prints three fraction digits,
  // and a local one has no suffix.
  EXPECT_TRUE(text.startsWith(R"({"id":"m1","date":"2025-03-05T00:00:00.000","timestamp":"2025-03-05T14:07:09.120","content":"hello",)"))
      << text.toStdString();
  EXPECT_TRUE(text.endsWith(R"("recurrenceRule":null,"eventTimezone":null})"));
  // The same map as the object form.
  EXPECT_EQ(QJsonDocument::fromJson(text).object(), requiredOnly()->toSyncJson());
}

TEST(MemoSyncMap, RoundTripKeepsEveryFieldToTheMicrosecond) {
  // fromSyncJson must invert toSyncJson for both records, down to the microsecond and each UTC
  // flag.
  for (const MemoPtr& m : {requiredOnly(), everyField()}) {
    const MemoPtr back = Memo::fromSyncJson(m->toSyncJson());
    expectSameFields(*m, *back);
    EXPECT_TRUE(back->timestamp.isUtc() == m->timestamp.isUtc());
  }
  // Through the worker message form too.
  expectSameFields(*everyField(), *Memo::fromSyncJson(everyField()->toSyncJson().toVariantMap()));
}

TEST(MemoSyncMap, MissingListsAndOptionalsGiveDefaults) {
  QJsonObject map;
  map["id"] = "x";
  map["content"] = "";
  map["date"] = "2025-03-05T00:00:00.000";
  map["timestamp"] = "2025-03-05T08:00:00.000Z";
  map["createdAt"] = "2025-03-05T08:00:00.000";
  // A null list counts as missing, and the "Z" suffix makes timestamp a UTC value.
  map["imagePaths"] = QJsonValue::Null;
  const MemoPtr m = Memo::fromSyncJson(map);
  EXPECT_FALSE(m->updatedAt.has_value());
  EXPECT_FALSE(m->originId.has_value());
  EXPECT_TRUE(m->imagePaths.isEmpty() && m->videoPaths.isEmpty() && m->audioPaths.isEmpty() &&
              m->encryptedSegments.isEmpty() && m->securedMediaIndices.isEmpty() &&
              m->filePaths.isEmpty() && m->linkCardUrls.isEmpty());
  EXPECT_TRUE(m->timestamp.isUtc());
}

// Each case changes one key of a valid map and must throw std::invalid_argument. The cases cover
// missing, null or mistyped required fields, unparseable or impossible dates such as 30 February,
// and numbers where date strings are due. They also cover non-text optionals, non-list lists and
// lists with a non-text item.
TEST(MemoSyncMap, RefusesEveryMalformedMap) {
  const QJsonObject good = requiredOnly()->toSyncJson();
  struct Case {
    const char* key;
    QJsonValue value;  // Undefined removes the key
  } cases[] = {
      {"id", QJsonValue::Undefined},
      {"id", QJsonValue::Null},
      {"id", 7},
      {"content", QJsonValue::Undefined},
      {"content", QJsonArray{"a"}},
      {"date", QJsonValue::Undefined},
      {"date", "yesterday"},
      {"timestamp", QJsonValue::Null},
      {"timestamp", 1741183629120.0},
      {"createdAt", "2025-02-30T00:00:00.000"},
      {"updatedAt", "soon"},
      {"eventEndTime", 5},
      {"quotedMemoDate", true},
      {"calendarEventId", 5},
      {"originId", QJsonArray{}},
      {"eventTimezone", QJsonObject{}},
      {"imagePaths", "memo_images/1_a.png"},
      {"linkCardUrls", QJsonArray{"ok", 3}},
      {"securedMediaIndices", QJsonArray{QJsonValue::Null}},
      {"id", QString(256, 'a')},
      {"id", QString(128, QChar(0x00E9))},  // 256 UTF-8 bytes
  };
  for (const auto& c : cases) {
    QJsonObject map = good;
    if (c.value.isUndefined()) map.remove(c.key); else map[c.key] = c.value;
    EXPECT_THROW(Memo::fromSyncJson(map), std::invalid_argument) << c.key;
  }
  // The id limit counts UTF-8 bytes. 256 ASCII characters fail, and so do 128 two-byte "é", while
  // 255 ASCII pass, so the longest id is 255 bytes.
  QJsonObject longest = good;
  longest["id"] = QString(255, 'a');
  EXPECT_NO_THROW(Memo::fromSyncJson(longest));
}

// isOnDate reads each side's calendar date in that side's own zone. A local 23:30 stays on its
// local day, and a UTC 23:30 on its UTC day.
TEST(Memo, IsOnDateReadsEachSideInItsOwnZone) {
  const MemoPtr m = requiredOnly();
  m->date = DateTime::local(2025, 5, 1, 23, 30);
  EXPECT_TRUE(m->isOnDate(DateTime::local(2025, 5, 1)));
  EXPECT_FALSE(m->isOnDate(DateTime::local(2025, 5, 2)));
  m->date = DateTime::utc(2025, 5, 1, 23, 30);
  EXPECT_TRUE(m->isOnDate(DateTime::utc(2025, 5, 1, 0, 0)));
  EXPECT_TRUE(m->isOnDate(DateTime::local(2025, 5, 1, 12)));  // calendar fields, not instants
  EXPECT_FALSE(m->isOnDate(DateTime::utc(2025, 5, 2)));
}

// hasMedia counts audio but not link cards, a quote or an md file. isMediaSecured needs an exact
// "kind:index" entry: "img:01" does not mark index 1, and " vid:0" with its leading space marks
// nothing.
TEST(Memo, MediaQueries) {
  const MemoPtr m = requiredOnly();
  m->linkCardUrls = {"https://a.b/"};
  m->quotedMemoId = "q";
  m->mdFilePath = "md_files/x.md";
  EXPECT_FALSE(m->hasMedia());
  m->audioPaths = {"audios/1.m4a"};
  EXPECT_TRUE(m->hasMedia());
  m->securedMediaIndices = {"img:0", "img:01", " vid:0", "aud:12"};
  EXPECT_TRUE(m->isMediaSecured("img", 0));
  EXPECT_FALSE(m->isMediaSecured("img", 1));
  EXPECT_FALSE(m->isMediaSecured("vid", 0));
  EXPECT_TRUE(m->isMediaSecured("aud", 12));
}

}  // namespace
