// test-tz: UTC Asia/Seoul
#include "core/webrtc/webrtc_protocol.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "core/base/clock.h"

namespace {

// The memo has two images, one with an uppercase extension, a video, and a file path that uses a
// backslash separator.
MemoPtr memoWithMedia() {
  const DateTime t = DateTime::local(2024, 5, 1, 9, 30);
  return Memo::create(QStringLiteral("M"), QStringLiteral("hello"), DateTime::local(2024, 5, 1), t, t,
                      {.imagePaths = {QStringLiteral("memo_images/a.jpg"), QStringLiteral("memo_images/b.PNG")},
                       .videoPaths = {QStringLiteral("videos/c.mov")},
                       .filePaths = {QStringLiteral("files\\report.pdf")}});
}

TEST(WebRTCProtocol, FilesAreNumberedPerKindInTheMemoAndOverTheWholeListInTransfers) {
  const MemoPtr m = memoWithMedia();
  const QJsonObject json = QJsonDocument::fromJson(WebRTCProtocol::memoToWebJson(*m).toCompactJson()).object();
  QStringList listed, names;
  for (const QJsonValue& f : json.value(QStringLiteral("mediaFiles")).toArray()) {
    listed << f.toObject().value(QStringLiteral("id")).toString();
    names << f.toObject().value(QStringLiteral("name")).toString();
    // toInt(-1) tells a missing size apart from the 0 that each listed file carries.
    EXPECT_EQ(f.toObject().value(QStringLiteral("size")).toInt(-1), 0);
  }
  // In the memo JSON, ids count within each kind, so the video is M-video-0. outgoingFiles counts
  // over the whole list, so the same video is M-video-2 and the pdf M-file-3. The names drop the
  // folder, whichever separator it used.
  EXPECT_EQ(listed, (QStringList{"M-image-0", "M-image-1", "M-video-0", "M-file-0"}));
  EXPECT_EQ(names, (QStringList{"a.jpg", "b.PNG", "c.mov", "report.pdf"}));

  QStringList sent, mimes;
  for (const auto& f : WebRTCProtocol::outgoingFiles(*m)) {
    sent << f.fileId;
    mimes << WebRTCProtocol::guessMimeType(f.storedPath);
  }
  EXPECT_EQ(sent, (QStringList{"M-image-0", "M-image-1", "M-video-2", "M-file-3"}));
  // MIME types follow the extension, whatever its case. Both a .gz ending and a name with no
  // extension fall back to application/octet-stream.
  EXPECT_EQ(mimes, (QStringList{"image/jpeg", "image/png", "video/quicktime", "application/pdf"}));
  EXPECT_EQ(WebRTCProtocol::guessMimeType(QStringLiteral("x.tar.gz")), QStringLiteral("application/octet-stream"));
  EXPECT_EQ(WebRTCProtocol::guessMimeType(QStringLiteral("noext")), QStringLiteral("application/octet-stream"));
}

TEST(WebRTCProtocol, TheMemoJsonKeepsItsKeyOrderAndLocalTimeText) {
  MemoPtr m = memoWithMedia();
  const QByteArray text = WebRTCProtocol::memoToWebJson(*m).toCompactJson();
  // The expected text fixes the order of the keys: type, id, content and mediaFiles first, then
  // timestamp, direction and sourceDevice last. The timestamp is local time with milliseconds.
  EXPECT_TRUE(text.startsWith(R"({"type":"memo","id":"M","content":"hello","mediaFiles":[{)")) << text.constData();
  EXPECT_TRUE(text.endsWith(R"("timestamp":"2024-05-01T09:30:00.000","direction":"sent","sourceDevice":"windows"})")) << text.constData();
  // Adding 1500 microseconds shows the fraction in six digits, .001500, once there is a part below
  // a millisecond.
  m->timestamp = DateTime::local(2024, 5, 1, 9, 30).addMicroseconds(1500);
  EXPECT_TRUE(WebRTCProtocol::memoToWebJson(*m).toCompactJson().contains(R"("timestamp":"2024-05-01T09:30:00.001500")"));
}

TEST(WebRTCProtocol, AReceivedMemoIsTakenOnlyWithinItsLimits) {
  const DateTime now = DateTime::local(2026, 3, 10, 12);
  // The clock is fixed at 2026-03-10 12:00, so the future-time limit is measured from a known
  // moment. 23 hours ahead is taken; 25 hours is not.
  Clock::ScopedFake clock(now);
  struct Case {
    QJsonObject map;
    bool taken;
    const char* why;
  } cases[] = {
      {{{"id", "a"}, {"content", "x"}, {"timestamp", "2026-03-10T08:00:00"}}, true, "plain"},
      {{{"id", "a"}, {"timestamp", "2019-12-31T23:59:59"}}, false, "before 2020"},
      {{{"id", "a"}, {"timestamp", "2020-01-01T00:00:00"}}, true, "first moment of 2020"},
      {{{"id", "a"}, {"timestamp", "2026-03-11T13:00:00"}}, false, "25 hours ahead"},
      {{{"id", "a"}, {"timestamp", "2026-03-11T11:00:00"}}, true, "23 hours ahead"},
      {{{"id", QString(129, 'x')}}, false, "id of 129 characters"},
      {{{"id", QString(128, 'x')}}, true, "id of 128 characters"},
      {{{"id", QString(86, QChar(0xD55C))}}, false, "id of 86 characters but 258 UTF-8 bytes"},
      {{{"id", "a"}, {"content", QString(1048577, 'c')}}, false, "content too long"},
      {{{"id", 5}}, false, "number as id"},
      {{{"id", "a"}, {"content", QJsonArray{}}}, false, "list as content"},
      {{{"id", "a"}, {"timestamp", 1700000000}}, false, "number as timestamp"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WebRTCProtocol::webJsonToMemo(c.map) != nullptr, c.taken) << c.why;
  }

  // No id: a random one. No or unreadable timestamp: now, on today's date.
  const MemoPtr a = WebRTCProtocol::webJsonToMemo({{"content", "x"}});
  const MemoPtr b = WebRTCProtocol::webJsonToMemo({{"content", "x"}, {"timestamp", "not a time"}});
  ASSERT_TRUE(a && b);
  // A missing id is replaced by a 36-character id that differs on each call. A missing or
  // unreadable timestamp becomes the faked now, with the date set to midnight of that day.
  EXPECT_EQ(a->id.size(), 36);
  EXPECT_NE(a->id, b->id);
  EXPECT_EQ(a->timestamp, now);
  EXPECT_EQ(b->timestamp, now);
  EXPECT_EQ(a->date, DateTime::local(2026, 3, 10));
  EXPECT_TRUE(a->imagePaths.isEmpty());
  EXPECT_FALSE(a->updatedAt.has_value());
  // 23:30 on the 9th keeps the date of the 9th, not the date of the clock.
  const MemoPtr c = WebRTCProtocol::webJsonToMemo({{"id", "c"}, {"timestamp", "2026-03-09T23:30:00"}});
  ASSERT_TRUE(c);
  EXPECT_EQ(c->date, DateTime::local(2026, 3, 9));
}

TEST(WebRTCProtocol, MediaStartsOutsideTheLimitsAreRefused) {
  // Both limits are inclusive: 1 to 10000 chunks and 1 to 524288000 bytes, which is 500 × 1048576.
  // The 8001-chunk case is within the chunk limit, so only its size refuses it.
  const auto start = [](qint64 chunks, qint64 size) {
    return QJsonObject{{"type", "media-start"}, {"fileId", "f"}, {"fileName", "a.png"}, {"mimeType", "image/png"},
                       {"totalChunks", double(chunks)}, {"totalSize", double(size)}};
  };
  struct Case {
    QJsonObject map;
    bool taken;
    const char* why;
  } cases[] = {
      {start(1, 1), true, "smallest"},
      {start(10000, 524288000), true, "largest"},
      {start(0, 1), false, "no chunks"},
      {start(10001, 524288000), false, "10001 chunks"},
      {start(1, 0), false, "empty file"},
      {start(8001, 524288001), false, "one byte over 500 MiB"},
      {QJsonObject{{"fileName", "a.png"}, {"totalChunks", 1}, {"totalSize", 1}}, false, "no fileId"},
      {QJsonObject{{"fileId", 3}, {"fileName", "a.png"}, {"totalChunks", 1}, {"totalSize", 1}}, false, "number as fileId"},
      {QJsonObject{{"fileId", "f"}, {"fileName", "a.png"}, {"totalChunks", "1"}, {"totalSize", 1}}, false, "text as count"},
      {QJsonObject{{"fileId", "f"}, {"fileName", "a.png"}, {"totalChunks", 1.5}, {"totalSize", 1}}, false, "fraction as count"},
      {QJsonObject{{"fileId", "f"}, {"fileName", ".."}, {"totalChunks", 1}, {"totalSize", 1}}, false, "nothing left of the name"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WebRTCProtocol::readMediaStart(c.map).has_value(), c.taken) << c.why;
  }
}

TEST(WebRTCProtocol, APagesFileNameBecomesOneSafeComponent) {
  struct Case {
    QString given;
    QString cleaned;
  } cases[] = {
      {"photo.png", "photo.png"},
      {"folder/sub/photo.png", "photo.png"},
      {"..\\..\\Windows\\evil.exe", "evil.exe"},
      {"C:\\Users\\x\\shot.jpg", "shot.jpg"},
      {"..", ""},
      {".", ""},
      {"", ""},
      {"a/b/", ""},
      {QString::fromUtf8("bad\x01name.png"), PathService::sanitizeFileName(QString::fromUtf8("bad\x01name.png"))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WebRTCProtocol::cleanFileName(c.given), c.cleaned) << c.given.toStdString();
  }
  // What is left is always one component the sanitiser accepts, within 255 bytes.
  for (const QString& name : {QStringLiteral("x:y.png"), QString(300, QChar(0xD55C)) + QStringLiteral(".png"), QStringLiteral("con.txt")}) {
    const QString cleaned = WebRTCProtocol::cleanFileName(name);
    EXPECT_TRUE(PathService::isSafeFileName(cleaned)) << cleaned.toStdString();
    EXPECT_LE(cleaned.toUtf8().size(), 255);
    EXPECT_FALSE(cleaned.contains(QLatin1Char('/')) || cleaned.contains(QLatin1Char('\\')) || cleaned.contains(QLatin1Char(':')));
  }
  // Shortening a long name keeps its extension.
  EXPECT_TRUE(WebRTCProtocol::cleanFileName(QString(300, QChar(0xD55C)) + QStringLiteral(".png")).endsWith(QLatin1String(".png")));
}

}  // namespace
