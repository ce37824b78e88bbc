/*
 * Drives SyncProtocol through a single global fake bridge made of plain function pointers. Writes
 * are recorded both as the bytes offered and the bytes taken; reads are served from a buffer, or
 * they block until the connection is closed. Because the fake is shared, SetUp resets it before
 * each test, and the table-driven read test calls SetUp again for every case. The last few tests
 * check SyncFrames::chunkCount, how MemoDigest versions compare, and how the JSON records parse.
 */
#include "core/sync/protocol/sync_protocol.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/sync/protocol/sync_frames.h"

namespace {

// A recording bridge: every write call is kept as (bytes given, bytes taken); reads are served
// from `incoming`. `takeLimits` caps what successive write calls take.
struct FakeBridge {
  // One entry per write call, holding the whole buffer offered, even when the call takes less of
  // it.
  std::vector<QByteArray> writes;
  // Indexed by write-call number; calls past the end of the list take everything offered.
  std::vector<int> takeLimits;
  // The concatenation of the bytes actually taken, which is the stream a peer would receive.
  QByteArray taken;
  QByteArray incoming;
  // How much of `incoming` has been handed out; tests check it to prove the protocol stopped
  // reading after a refused header.
  qint64 readPosition = 0;
  int readCalls = 0;
  // When set, reads ignore `incoming` and wait until fakeClose runs, which imitates a silent peer.
  bool blockReads = false;
  bool closed = false;
  // Used only by a blocked read and by fakeClose, which may run on different threads.
  std::mutex mutex;
  std::condition_variable closedSignal;
} gFake;

// The call index is the number of earlier writes, so takeLimits[0] governs the first call; for
// example, offering 32768 against a limit of 10000 returns 10000.
int32_t fakeWrite(int64_t, uint8_t* buf, int32_t len, int64_t) {
  const size_t call = gFake.writes.size();
  gFake.writes.emplace_back(reinterpret_cast<const char*>(buf), len);
  const int32_t take = call < gFake.takeLimits.size() ? std::min(len, gFake.takeLimits[call]) : len;
  gFake.taken.append(reinterpret_cast<const char*>(buf), take);
  return take;
}

int32_t fakeRead(int64_t, uint8_t* buf, int32_t len, int64_t) {
  ++gFake.readCalls;
  if (gFake.blockReads) {
    std::unique_lock lock(gFake.mutex);
    gFake.closedSignal.wait(lock, [] { return gFake.closed; });
    return -1;
  }
  const qint64 left = gFake.incoming.size() - gFake.readPosition;
  // Returns -1 once `incoming` is exhausted, the same value a blocked read returns after close.
  if (left <= 0) return -1;
  // A read may be short; for example, with 3 bytes left and 4 asked for, it returns 3.
  const int32_t n = static_cast<int32_t>(std::min<qint64>(len, left));
  memcpy(buf, gFake.incoming.constData() + gFake.readPosition, n);
  gFake.readPosition += n;
  return n;
}

// Wakes any read blocked in fakeRead; the flag is set under the mutex so the wait cannot miss it.
int32_t fakeClose(int64_t) {
  std::lock_guard lock(gFake.mutex);
  gFake.closed = true;
  gFake.closedSignal.notify_all();
  return 0;
}

class SyncProtocolTest : public ::testing::Test {
 protected:
  // Resets every field except the mutex and condition variable, since `gFake` outlives each test.
  void SetUp() override {
    gFake.writes.clear();
    gFake.takeLimits.clear();
    gFake.taken.clear();
    gFake.incoming.clear();
    gFake.readPosition = 0;
    gFake.readCalls = 0;
    gFake.blockReads = false;
    gFake.closed = false;
  }
  // The order is read, write, close.
  static SyncProtocol::Io io() { return {fakeRead, fakeWrite, fakeClose}; }

  // A 4-byte big-endian body length followed by the body; a 15-byte body gets the header 00 00 00
  // 0F.
  static QByteArray frame(const QByteArray& body) {
    char header[4];
    qToBigEndian<quint32>(static_cast<quint32>(body.size()), header);
    return QByteArray(header, 4) + body;
  }
};

// A message whose JSON text is exactly `size` bytes.
SyncMessage messageOfSize(int size) {
  SyncMessage m{SyncMessageType::memoData, {}};
  m.payload.insert(QStringLiteral("x"), QString());
  // The overhead is measured with an empty "x", so padding it with size − overhead one-byte 'a'
  // characters makes the JSON exactly `size` bytes.
  const int overhead = static_cast<int>(m.toCompactJson().size());
  m.payload.insert(QStringLiteral("x"), QString(size - overhead, QLatin1Char('a')));
  return m;
}

TEST_F(SyncProtocolTest, AFrameGoesOutAsItsHeaderThenSlicesOfAtMost32768Bytes) {
  const SyncMessage m = messageOfSize(70000);
  ASSERT_EQ(m.toCompactJson().size(), 70000);
  // The last argument is 300 only in the idle time-out test; everywhere else it is 0.
  SyncProtocol p(io(), 1, 2, 0);
  p.writeMessage(m);
  std::vector<qsizetype> sizes;
  for (const QByteArray& w : gFake.writes) sizes.push_back(w.size());
  // The header goes out alone, then 70000 = 32768 + 32768 + 4464.
  EXPECT_EQ(sizes, (std::vector<qsizetype>{4, 32768, 32768, 4464}));
  EXPECT_EQ(gFake.taken, frame(m.toCompactJson()));
}

TEST_F(SyncProtocolTest, APartialTakeIsContinuedFromTheFirstByteNotTaken) {
  const QByteArray bytes = messageOfSize(70000).toCompactJson();
  // The first call takes 10000 bytes, the second takes only 1 byte starting at 10000, and the
  // third starts at 10001; each retry is re-sliced to at most 32768 bytes.
  gFake.takeLimits = {10000, 1, 32768};
  SyncProtocol p(io(), 1, 2, 0);
  p.writeAll(bytes);
  ASSERT_GE(gFake.writes.size(), 3u);
  EXPECT_EQ(gFake.writes[0], bytes.mid(0, 32768));
  EXPECT_EQ(gFake.writes[1], bytes.mid(10000, 32768));
  EXPECT_EQ(gFake.writes[2], bytes.mid(10001, 32768));
  for (const QByteArray& w : gFake.writes) EXPECT_LE(w.size(), 32768);
  EXPECT_EQ(gFake.taken, bytes);
}

TEST_F(SyncProtocolTest, AnEmptyChunkIsOnlyItsHeader) {
  SyncProtocol p(io(), 1, 2, 0);
  p.writeChunk(0, QByteArray());
  ASSERT_EQ(gFake.writes.size(), 1u);
  // The 8-byte header holds a zero index and a zero length, and no body write follows.
  EXPECT_EQ(gFake.writes[0], QByteArray(8, '\0'));
}

TEST_F(SyncProtocolTest, ReadingFramesAcceptsOnlyWellFormedMessagesWithinTheLimit) {
  struct Case {
    const char* name;
    QByteArray wire;
    bool ok;
  };
  char overCap[4];
  // One more than the cap; the case expects only these 4 bytes to be consumed.
  qToBigEndian<quint32>(SyncFrames::kMaxFrameBytes + 1, overCap);
  const std::vector<Case> cases = {
      {"complete", frame(R"({"type":"syncComplete","payload":{}})"), true},
      {"no payload", frame(R"({"type":"ping"})"), true},
      {"null payload", frame(R"({"type":"ping","payload":null})"), true},
      {"unknown type", frame(R"({"type":"hello","payload":{}})"), false},
      {"type not a text", frame(R"({"type":1})"), false},
      {"payload not an object", frame(R"({"type":"ping","payload":[]})"), false},
      {"not an object", frame(R"(["ping"])"), false},
      {"not JSON", frame("{type"), false},
      {"not UTF-8", frame("{\"type\":\"ping\",\"payload\":{\"x\":\"\xC3\x28\"}}"), false},
      {"length 0", frame(""), false},
      {"over the cap", QByteArray(overCap, 4) + QByteArray(16, 'x'), false},
      {"cut short", frame(R"({"type":"ping"})").left(10), false},
  };
  for (const Case& c : cases) {
    // Every case starts with readPosition at 0 and blocking off.
    SetUp();
    gFake.incoming = c.wire;
    SyncProtocol p(io(), 1, 2, 0);
    if (c.ok) {
      SyncMessage m;
      EXPECT_NO_THROW(m = p.readMessage()) << c.name;
      // Only checks that the decoded type's name appears somewhere in the wire bytes.
      EXPECT_TRUE(c.wire.contains(syncMessageTypeName(m.type).toLatin1())) << c.name;
    } else {
      EXPECT_ANY_THROW(p.readMessage()) << c.name;
    }
    if (QByteArray(c.name) == "over the cap") {
      EXPECT_EQ(gFake.readPosition, 4) << "read past a refused length";
    }
  }
}

TEST_F(SyncProtocolTest, AMessageRoundTripsWithTypeFirstAndAnEmptyPayloadObject) {
  const SyncMessage complete{SyncMessageType::syncComplete, {}};
  // The type comes before the payload, and an empty payload is written as {} rather than left out.
  EXPECT_EQ(complete.toCompactJson(), R"({"type":"syncComplete","payload":{}})");
  SyncMessage m{SyncMessageType::fileHeader, {}};
  m.payload.insert(QStringLiteral("path"), QStringLiteral("memo_images/1_a.png"));
  m.payload.insert(QStringLiteral("size"), 3);
  {
    SyncProtocol p(io(), 1, 2, 0);
    p.writeMessage(m);
  }
  gFake.incoming = gFake.taken;
  SyncProtocol p(io(), 1, 2, 0);
  const SyncMessage back = p.readMessage();
  EXPECT_EQ(back.type, SyncMessageType::fileHeader);
  EXPECT_EQ(back.payload, m.payload);
}

TEST_F(SyncProtocolTest, AChunkIndexIsNotCheckedButItsLengthIsCapped) {
  char header[8];
  qToBigEndian<quint32>(7, header);
  qToBigEndian<quint32>(3, header + 4);
  // Index 7 followed by a 3-byte chunk.
  gFake.incoming = QByteArray(header, 8) + "abc";
  qToBigEndian<quint32>(SyncFrames::kMaxChunkBytes + 1, header + 4);
  gFake.incoming += QByteArray(header, 8) + QByteArray(64, 'z');
  SyncProtocol p(io(), 1, 2, 0);
  EXPECT_EQ(p.readChunk(), "abc");
  EXPECT_THROW(p.readChunk(), SyncFormatError);
  // 8 + 3 + 8 = 19: the second header was read, but none of its 64 'z' bytes were.
  EXPECT_EQ(gFake.readPosition, 8 + 3 + 8);
}

TEST_F(SyncProtocolTest, ASilentPeerIsCutOffByTheIdleTimeOut) {
  // A read never returns on its own here, so the protocol itself must call close, which the test
  // checks through gFake.closed, for the blocked read to end.
  gFake.blockReads = true;
  auto started = std::chrono::steady_clock::now();
  SyncProtocol p(io(), 1, 2, 300);
  try {
    p.readMessage();
    FAIL() << "a read on a silent connection returned";
  } catch (const SyncConnectionError& e) {
    EXPECT_NE(std::string(e.what()).find("idle"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(gFake.closed);
  // Generous bound; it only proves the time-out fired instead of waiting forever.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(SyncProtocolTest, TheConnectionIsClosedOnceWhoeverClosesIt) {
  int closes = 0;
  // Static, because the close lambda must capture nothing to convert to the function pointer that
  // Io holds.
  static int* counter = nullptr;
  counter = &closes;
  SyncProtocol::Io counting{fakeRead, fakeWrite, [](int64_t) -> int32_t { return ++*counter; }};
  {
    SyncProtocol p(counting, 1, 2, 0);
    p.close();
    p.close();
  }
  // Two explicit closes plus the destructor still produce exactly one close call.
  EXPECT_EQ(closes, 1);
}

TEST(SyncFramesTest, ChunkCounts) {
  const std::vector<std::pair<qint64, qint64>> cases = {
      {0, 1}, {1, 1}, {1048575, 1}, {1048576, 1}, {1048577, 2}, {3 * 1048576, 3}, {SyncFrames::kMaxFileBytes, 500}};
  for (auto [size, chunks] : cases) EXPECT_EQ(SyncFrames::chunkCount(size), chunks) << size;
}

TEST(SyncModelsTest, VersionsCompareAsTextsWithUpdatedAtFirst) {
  struct Case {
    MemoDigest a, b;
    bool aNewer;
  };
  const QString nine = QStringLiteral("2024-05-01T09:59:59.999");
  const QString ten = QStringLiteral("2024-05-01T10:00:00.000");
  // The version text is updatedAt when present, otherwise createdAt; texts are compared, and equal
  // texts are not newer.
  const std::vector<Case> cases = {
      {{"m", ten, std::nullopt}, {"m", nine, std::nullopt}, true},
      {{"m", nine, std::nullopt}, {"m", ten, std::nullopt}, false},
      {{"m", nine, std::nullopt}, {"m", nine, std::nullopt}, false},  // equal: not newer
      {{"m", nine, ten}, {"m", ten, std::nullopt}, false},            // same version text
      {{"m", nine, ten}, {"m", ten, nine}, true},                      // updatedAt decides
      {{"m", ten, std::nullopt}, {"m", nine, nine}, true},
  };
  // The case index is streamed out to identify which row failed.
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].a.isNewerThan(cases[i].b), cases[i].aNewer) << i;
}

TEST(SyncModelsTest, RecordsRefuseMembersOfTheWrongKind) {
  const auto obj = [](const char* json) { return QJsonDocument::fromJson(json).object(); };
  // A null updatedAt reads like an absent one, and toJson then leaves the member out.
  EXPECT_EQ(MemoDigest::fromJson(obj(R"({"id":"a","createdAt":"t","updatedAt":null})")).updatedAt, std::nullopt);
  EXPECT_EQ(MemoDigest::fromJson(obj(R"({"id":"a","createdAt":"t"})")).toJson(), obj(R"({"id":"a","createdAt":"t"})"));
  EXPECT_THROW(MemoDigest::fromJson(obj(R"({"id":"a"})")), std::invalid_argument);
  // A missing createdAt or a non-text updatedAt throws std::invalid_argument.
  EXPECT_THROW(MemoDigest::fromJson(obj(R"({"id":"a","createdAt":"t","updatedAt":5})")), std::invalid_argument);
  EXPECT_EQ(Tombstone::fromJson(obj(R"({"memoId":"a","deletedAt":"t"})")), (Tombstone{"a", "t"}));
  // A tombstone needs deletedAt.
  EXPECT_THROW(Tombstone::fromJson(obj(R"({"memoId":"a"})")), std::invalid_argument);
}

}  // namespace
