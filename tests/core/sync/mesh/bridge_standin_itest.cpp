// test-main: core
// The stand-in bridge library, driven through the app's binding and framing, in real threads.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <future>

#include "core/sync/protocol/sync_frames.h"
#include "core/sync/protocol/sync_protocol.h"
#include "support/bridge/standin_mesh.h"

namespace {

using namespace std::chrono_literals;

// Each test gets its own StandinMesh, and SetUp stops the test with loadError's text if the mesh
// did not load.
class BridgeStandinTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(mesh.ok()) << mesh.loadError().toStdString(); }
  // Clears the knobs the partial-I/O test sets with setenv, so they cannot leak into later tests
  // in the same process.
  void TearDown() override {
    unsetenv("TAVIO_BRIDGE_MAX_IO");
    unsetenv("TAVIO_BRIDGE_PAUSE_AFTER");
    unsetenv("TAVIO_BRIDGE_PAUSE_MS");
  }
  TailscaleFFI& b() { return mesh.bridge(); }
  // Dial target for a node: its address from the mesh, joined with the sync port by hostPort.
  QString target(int64_t node) { return TailscaleFFI::hostPort(mesh.addressOf(node), TailscaleFFI::kSyncPort); }

  StandinMesh mesh;
};

// The fixed seed 7 gives the same bytes on every run, so a mismatch reproduces, and bounded(256)
// covers every byte value 0 to 255.
QByteArray randomBytes(qsizetype n) {
  QByteArray out(n, Qt::Uninitialized);
  QRandomGenerator rng(7);
  for (char& c : out) c = static_cast<char>(rng.bounded(256));
  return out;
}

TEST_F(BridgeStandinTest, TwoNodesListenOnTheSamePortAndExchangeFramesAndAFile) {
  const int64_t a = mesh.upNode(), b2 = mesh.upNode();
  ASSERT_GT(a, 0);
  ASSERT_GT(b2, 0);
  EXPECT_NE(mesh.addressOf(a), mesh.addressOf(b2));
  // The test expects both listens to succeed on the same sync port, each bound to its own node's
  // address.
  const int64_t la = b().listen(a), lb = b().listen(b2);
  ASSERT_GT(la, 0);
  ASSERT_GT(lb, 0) << "second node could not listen on its own address";

  // Three full chunks plus 123 bytes makes a short last chunk, so chunkCount must give 4 for the
  // receiver's byte-for-byte comparison to pass.
  const QByteArray file = randomBytes(3 * SyncFrames::kChunkBytes + 123);
  // tsAccept blocks, so the serving side runs on its own thread. It returns the caller's address
  // and the header's path, or an error text if accept fails.
  auto served = std::async(std::launch::async, [&] {
    const int64_t conn = b().tsAccept(la, a);
    if (conn < 1) return QString("accept failed");
    const QString from = b().remoteAddress(conn).value_or(QString());
    SyncProtocol p(b(), conn, a);
    const SyncMessage m = p.readMessage();
    QByteArray got;
    // Reads exactly as many chunks as the header announced, then acknowledges whether the joined
    // bytes equal the original file.
    for (int i = 0; i < m.payload.value("chunks").toInt(); ++i) got += p.readChunk();
    p.writeMessage({SyncMessageType::fileAck, {{"ok", got == file}}});
    return from + QLatin1Char('|') + m.payload.value("path").toString();
  });

  // The IPv6 form of the listener's address, bracketed, reaches the same node.
  const QString v6 = b().getIPs(a).section(QLatin1Char(','), 1, 1);
  // getIPs gives a comma-separated list, and field 1 is the second address. An empty field would
  // leave nothing to dial.
  ASSERT_FALSE(v6.isEmpty());
  const int64_t conn = b().dial(b2, TailscaleFFI::hostPort(v6, TailscaleFFI::kSyncPort));
  ASSERT_GT(conn, 0);
  {
    SyncProtocol p(b(), conn, b2);
    const qint64 chunks = SyncFrames::chunkCount(file.size());
    p.writeMessage({SyncMessageType::fileHeader, {{"path", "files/1_x.bin"}, {"chunks", chunks}}});
    // Chunk i starts at i*kChunkBytes. mid clamps the last chunk to the 123 bytes that remain.
    for (qint64 i = 0; i < chunks; ++i) p.writeChunk(i, file.mid(i * SyncFrames::kChunkBytes, SyncFrames::kChunkBytes));
    EXPECT_TRUE(p.readMessage().payload.value("ok").toBool());
  }
  // The bounded wait makes a hung accept fail the test instead of stalling it.
  ASSERT_EQ(served.wait_for(10s), std::future_status::ready);
  // remoteAddress is expected to give the dialer's first address, then its second, comma-joined,
  // ahead of the path.
  EXPECT_EQ(served.get(), mesh.addressOf(b2) + QLatin1Char(',') + b().getIPs(b2).section(',', 1, 1) + "|files/1_x.bin");
  b().tsClose(a);
  b().tsClose(b2);
}

TEST_F(BridgeStandinTest, PartialReadsAndWritesAndAPauseMidStreamStillDeliverEveryByte) {
  // The test expects these knobs to cap each read or write at 1000 bytes and to pause the stream
  // for about 300 ms. The 290 ms check below leaves slack for timer granularity.
  setenv("TAVIO_BRIDGE_MAX_IO", "1000", 1);
  setenv("TAVIO_BRIDGE_PAUSE_AFTER", "5000", 1);
  setenv("TAVIO_BRIDGE_PAUSE_MS", "300", 1);
  const int64_t a = mesh.upNode(), c = mesh.upNode();
  const int64_t la = b().listen(a);
  ASSERT_GT(la, 0);
  const QByteArray data = randomBytes(100000);
  auto received = std::async(std::launch::async, [&] {
    const int64_t conn = b().tsAccept(la, a);
    SyncProtocol p(b(), conn, a);
    // Asking for 32768 bytes, far more than the cap, lets the first raw read reveal the per-call
    // limit.
    uint8_t probe[32768];
    const int32_t first = b().tsRead(conn, probe, sizeof probe, a);  // at most the knob's count
    // Joins the short first read with readExact for the rest. max(first, 0) keeps a failed read
    // from giving a negative length.
    return std::make_pair(first, QByteArray(reinterpret_cast<char*>(probe), std::max(first, 0)) + p.readExact(data.size() - first));
  });
  const int64_t conn = b().dial(c, target(a));
  ASSERT_GT(conn, 0);
  const auto started = std::chrono::steady_clock::now();
  // A raw 32768-byte write must return just 1000. writeAll must then deliver the remaining 99000
  // bytes despite the cap and the pause.
  EXPECT_EQ(b().tsWrite(conn, reinterpret_cast<uint8_t*>(const_cast<char*>(data.constData())), 32768, c), 1000);
  {
    SyncProtocol p(b(), conn, c);
    p.writeAll(data.mid(1000));
  }
  ASSERT_EQ(received.wait_for(10s), std::future_status::ready);
  const auto [first, bytes] = received.get();
  EXPECT_GE(std::chrono::steady_clock::now() - started, 290ms) << "no pause";
  EXPECT_GT(first, 0);
  EXPECT_LE(first, 1000);
  EXPECT_EQ(bytes, data);
  b().tsClose(a);
  b().tsClose(c);
}

TEST_F(BridgeStandinTest, ANodeOfAnotherAccountReachesNothing) {
  // a and own share account acct-a, while stranger belongs to acct-b.
  const int64_t a = mesh.upNode(QStringLiteral("acct-a")), own = mesh.upNode(QStringLiteral("acct-a"));
  const int64_t stranger = mesh.upNode(QStringLiteral("acct-b"));
  ASSERT_GT(stranger, 0);
  const int64_t la = b().listen(a);
  auto accepted = std::async(std::launch::async, [&] {
    const int64_t conn = b().tsAccept(la, a);
    const QString from = conn > 0 ? b().remoteAddress(conn).value_or(QString()) : QString();
    if (conn > 0) b().tsCloseConn(conn);
    return from;
  });
  // A dial across accounts must fail with a value below 1.
  EXPECT_LT(b().dial(stranger, target(a)), 1);
  // The listener is still waiting, and the next caller of the same account gets through.
  EXPECT_EQ(accepted.wait_for(200ms), std::future_status::timeout);
  const int64_t conn = b().dial(own, target(a));
  EXPECT_GT(conn, 0);
  ASSERT_EQ(accepted.wait_for(10s), std::future_status::ready);
  // The address prefix proves the accepted connection is own's, not a queued attempt from the
  // stranger.
  EXPECT_TRUE(accepted.get().startsWith(mesh.addressOf(own) + QLatin1Char(',')));
  b().tsCloseConn(conn);
  b().tsClose(a);
  b().tsClose(own);
  b().tsClose(stranger);
}

TEST_F(BridgeStandinTest, ClosingWakesBlockedCallsAndStaleHandlesGiveMinusOne) {
  const int64_t a = mesh.upNode(), c = mesh.upNode();
  const int64_t la = b().listen(a);
  auto accept = std::async(std::launch::async, [&] { return b().tsAccept(la, a); });
  const int64_t dialled = b().dial(c, target(a));
  ASSERT_EQ(accept.wait_for(10s), std::future_status::ready);
  const int64_t served = accept.get();
  ASSERT_GT(served, 0);

  uint8_t buf[16];
  // Nothing was sent, so this read blocks. The 100 ms timeout check confirms it is really waiting
  // before the close.
  auto blockedRead = std::async(std::launch::async, [&] { return b().tsRead(served, buf, sizeof buf, a); });
  EXPECT_EQ(blockedRead.wait_for(100ms), std::future_status::timeout);
  // Closing the stream from this thread must wake the blocked read with a result below 1.
  EXPECT_EQ(b().tsCloseConn(served), 0);
  ASSERT_EQ(blockedRead.wait_for(5s), std::future_status::ready);
  EXPECT_LT(blockedRead.get(), 1);
  // After the close the handle is stale, and every call on it returns -1, including a second
  // close.
  EXPECT_EQ(b().tsRead(served, buf, sizeof buf, a), -1);
  EXPECT_EQ(b().tsWrite(served, buf, sizeof buf, a), -1);
  EXPECT_EQ(b().tsCloseConn(served), -1);
  // The other end sees the end of the stream.
  EXPECT_LT(b().tsRead(dialled, buf, sizeof buf, c), 1);

  // Listeners follow the same pattern: closing one wakes an accept that is blocked on it.
  auto blockedAccept = std::async(std::launch::async, [&] { return b().tsAccept(la, a); });
  EXPECT_EQ(blockedAccept.wait_for(100ms), std::future_status::timeout);
  EXPECT_EQ(b().tsCloseListener(la), 0);
  ASSERT_EQ(blockedAccept.wait_for(5s), std::future_status::ready);
  EXPECT_LT(blockedAccept.get(), 1);
  EXPECT_EQ(b().tsCloseListener(la), -1);

  // Handles are never reused, and a closed node's handle is stale everywhere.
  const int64_t fresh = b().tsNew();
  // The test expects node, listener and stream handles to come from one rising sequence, so a new
  // node outnumbers all of them.
  EXPECT_GT(fresh, std::max({a, c, la, served, dialled}));
  EXPECT_EQ(b().tsClose(c), 0);
  EXPECT_EQ(b().tsClose(c), -1);
  EXPECT_EQ(b().tsUp(c), -1);
  EXPECT_EQ(b().dial(c, target(a)), -1);
  // dialled was never closed directly. It goes stale only because its node c was closed.
  EXPECT_EQ(b().tsRead(dialled, buf, sizeof buf, c), -1) << "a closed node's streams close with it";
  b().tsClose(a);
  b().tsClose(fresh);
}

TEST_F(BridgeStandinTest, UpFailsWithTheControlServersErrorTextAndANodeKeepsItsAddress) {
  QTemporaryDir state;
  const int64_t node = b().tsNew();
  // This folder is what lets the node made below come back with the same identity.
  b().setDir(node, state.path());
  b().setControlURL(node, mesh.controlUrl());
  b().setAuthKey(node, QStringLiteral("tskey-not-issued"));
  // A key the control server never issued must make up fail and leave the server's message in
  // getError.
  EXPECT_NE(mesh.up(node), 0);
  EXPECT_EQ(b().getError(node), QStringLiteral("Unknown auth key"));
  // up is retried on the same handle with a valid key, so a failed up must not spoil the node.
  b().setAuthKey(node, mesh.authKeyOf(QStringLiteral("acct-a")));
  ASSERT_EQ(mesh.up(node), 0);
  const QString ips = b().getIPs(node);
  b().tsClose(node);

  // The same state folder brings the same node back, under its address and node id.
  const int64_t again = b().tsNew();
  b().setDir(again, state.path());
  b().setControlURL(again, mesh.controlUrl());
  b().setAuthKey(again, mesh.authKeyOf(QStringLiteral("acct-a")));
  ASSERT_EQ(mesh.up(again), 0);
  EXPECT_EQ(b().getIPs(again), ips);
  // One registered node, not two, shows the second node reused the stored identity instead of
  // enrolling again.
  EXPECT_EQ(mesh.registry().nodes(QStringLiteral("acct-a")).size(), 1);
  b().tsClose(again);
}

}  // namespace
