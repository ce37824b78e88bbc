// test-main: core
#include "core/sync/sync_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <future>

#include "core/base/clock.h"
#include "core/base/local_date_time.h"
#include "core/memos/memo.h"
#include "core/security/security_service.h"
#include "core/server/api_config.h"
#include "core/store/boxwell_service.h"
#include "core/sync/mesh/tailscale_service.h"
#include "core/sync/protocol/sync_frames.h"
#include "core/sync/protocol/sync_protocol.h"
#include "core/sync/workers/sync_messages.h"
#include "support/bridge/standin_mesh.h"
#include "support/fresh_state.h"

namespace {

using namespace std::chrono_literals;

const DateTime kDay = DateTime::local(2024, 5, 1);

MemoPtr makeMemo(const QString& id, const DateTime& createdAt, std::optional<DateTime> updatedAt = std::nullopt,
                 std::optional<QString> originId = std::nullopt) {
  return Memo::create(id, "text " + id, kDay, createdAt, createdAt, {.updatedAt = updatedAt, .originId = originId});
}

QVariantMap storeMemoMessage(const MemoPtr& m) { return SyncMessages::storeMemo(m->toSyncJson()); }

class SyncServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mesh.ok()) << mesh.loadError().toStdString();
    ASSERT_TRUE(FreshState::open(dir.path()));
    SyncFrames::setIdleTimeoutMsForTest(3000);
  }
  // Disconnects, waiting up to 5 s, only when a bridge was bound, which happens only after
  // connectMesh. Every static service is then reset and the idle timeout restored, so the next
  // test starts clean.
  void TearDown() override {
    SyncService::resetForTest();
    if (TailscaleService::bridge()) QTest::qWaitFor([f = TailscaleService::disconnect()] { return f.isFinished(); }, 5000);
    TailscaleService::resetForTest();
    ApiConfig::resetForTest();
    SyncFrames::setIdleTimeoutMsForTest(0);
    FreshState::close();
  }

  // Brings this device's node up on the stand-in mesh.
  void connectMesh() {
    TailscaleService::initBindings(StandinMesh::libraryPath());
    ApiConfig::setControlUrl(mesh.controlUrl());
    QFuture<void> up = TailscaleService::connect(mesh.authKeyOf("acct-a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return up.isFinished(); }, 10000));
    ASSERT_EQ(TailscaleService::statusNotifier().value(), TailscaleStatus::connected);
  }

  // A scripted peer: a node of the same account that serves every conversation with `serve`.
  struct Peer {
    int64_t node = 0;
    int64_t listener = 0;
    std::atomic<int> conversations{0};
    std::future<void> loop;
  };
  // Brings up a node of the same account and accepts conversations on it in a background loop.
  // Each accepted connection is counted before it is served. Exceptions from serve are swallowed,
  // so one broken conversation does not stop the peer. The loop ends only when tsAccept returns a
  // value below 1, which stopPeer causes by closing the listener.
  std::unique_ptr<Peer> scriptedPeer(std::function<void(SyncProtocol&)> serve) {
    auto p = std::make_unique<Peer>();
    p->node = mesh.upNode("acct-a");
    p->listener = mesh.bridge().listen(p->node);
    // The loop captures a raw pointer because the unique_ptr is handed to the caller; the Peer
    // must outlive the loop, which stopPeer ensures by waiting on it.
    Peer* raw = p.get();
    p->loop = std::async(std::launch::async, [this, raw, serve] {
      for (;;) {
        const int64_t conn = mesh.bridge().tsAccept(raw->listener, raw->node);
        if (conn < 1) return;
        ++raw->conversations;
        SyncProtocol protocol(mesh.bridge(), conn, raw->node);
        try {
          serve(protocol);
        } catch (const std::exception&) {
        }
      }
    });
    return p;
  }
  // Closing the listener first unblocks tsAccept so the loop returns; only after the loop has
  // finished is the node closed.
  void stopPeer(Peer& p) {
    mesh.bridge().tsCloseListener(p.listener);
    p.loop.wait();
    mesh.bridge().tsClose(p.node);
  }
  // A peer that takes part in a conversation with nothing to exchange.
  static void answerEmpty(SyncProtocol& p) {
    p.readMessage();
    p.writeMessage({SyncMessageType::syncResponse, {{"digests", QJsonArray()}, {"tombstones", QJsonArray()}, {"needIds", QJsonArray()}}});
    p.readMessage();
    p.writeMessage({SyncMessageType::syncComplete, {}});
  }

  // Returns false when the pass has not finished within 20 s.
  bool runPass() {
    QFuture<void> pass = SyncService::triggerSync();
    return QTest::qWaitFor([&] { return pass.isFinished(); }, 20000);
  }

  StandinMesh mesh;
  QTemporaryDir dir;
};

// Each case starts from an empty slot for id "m", optionally stores a memo and/or a tombstone,
// then feeds the incoming memo through the same worker-message path a sync conversation uses. A
// memo's version is its updatedAt, or its createdAt when updatedAt is absent.
TEST_F(SyncServiceTest, AStoredMemoIsReplacedOnlyByANewerVersionAndNeverOverATombstone) {
  const DateTime t0 = DateTime::local(2024, 5, 1, 9), t1 = DateTime::local(2024, 5, 1, 10), t2 = DateTime::local(2024, 5, 1, 11);
  struct Case {
    const char* name;
    MemoPtr stored;
    bool tombstoned;
    MemoPtr incoming;
    bool replaces;
  };
  const std::vector<Case> cases = {
      {"absent", nullptr, false, makeMemo("m", t0), true},
      {"newer updatedAt", makeMemo("m", t0, t1), false, makeMemo("m", t0, t2), true},
      {"equal version", makeMemo("m", t0, t1), false, makeMemo("m", t0, t1), false},
      {"older version", makeMemo("m", t0, t2), false, makeMemo("m", t0, t1), false},
      {"tombstoned", nullptr, true, makeMemo("m", t0, t2), false},
  };
  for (const Case& c : cases) {
    // Clears "m" and old tombstones so the previous case leaves nothing behind; a tombstone made
    // in the previous case is only dropped by the faked-clock cleanup at the end of that case.
    BoxwellService::deleteMemo("m");
    BoxwellService::cleanupOldTombstones();
    if (c.stored) BoxwellService::addMemo(c.stored);
    if (c.tombstoned) BoxwellService::addTombstone("m");
    SyncService::handleWorkerMessage(storeMemoMessage(c.incoming), false);
    const MemoPtr now = BoxwellService::getMemoById("m");
    // Worked case "older version": stored updatedAt is t2 (11:00) and incoming is t1 (10:00), so
    // replaces is false and the expected version stays t2. For "tombstoned" nothing is stored, so
    // the expected value is an empty DateTime that is never compared.
    const DateTime expected = c.replaces ? c.incoming->updatedAt.value_or(c.incoming->createdAt)
                                         : (c.stored ? c.stored->updatedAt.value_or(c.stored->createdAt) : DateTime());
    // Only the tombstoned case has neither a replacement nor a stored memo; there the incoming
    // memo must not appear at all.
    if (c.replaces || c.stored) {
      ASSERT_TRUE(now) << c.name;
      EXPECT_EQ(now->updatedAt.value_or(now->createdAt), expected) << c.name;
    } else {
      EXPECT_FALSE(now) << c.name;
    }
    if (c.tombstoned) {
      // Clean up for the next case: a tombstone older than 30 days is dropped.
      Clock::ScopedFake later(Clock::now().addSeconds(40LL * 24 * 3600));
      BoxwellService::cleanupOldTombstones();
    }
  }
  // An id over the store's key limit is refused, not stored.
  SyncService::handleWorkerMessage(storeMemoMessage(makeMemo(QString(300, 'x'), t0)), false);
  // The store is empty here because the loop's last case leaves no memo, so any memo found must be
  // the over-long one.
  EXPECT_TRUE(BoxwellService::getAllMemos().isEmpty());
}

// Memos that share an originId are versions of one memo. After deduplication, the original
// (without an originId) and exactly one version remain. The survivor is the latest created
// version, or the greater id when creation times are equal; every other version is tombstoned.
TEST_F(SyncServiceTest, OneMemoPerOriginStaysTheLatestCreatedOrTheGreaterIdOnATie) {
  struct Case {
    std::vector<std::pair<QString, DateTime>> versions;
    QString stays;
  };
  const std::vector<Case> cases = {
      {{{"b", DateTime::local(2024, 5, 1, 10, 0)}, {"c", DateTime::local(2024, 5, 1, 10, 5)}}, "c"},
      {{{"c", DateTime::local(2024, 5, 1, 10, 5)}, {"b", DateTime::local(2024, 5, 1, 10, 0)}}, "c"},
      {{{"b", DateTime::local(2024, 5, 1, 10)}, {"c", DateTime::local(2024, 5, 1, 10)}, {"a2", DateTime::local(2024, 5, 1, 9)}}, "c"},
  };
  for (const Case& c : cases) {
    for (const MemoPtr& m : BoxwellService::getAllMemos()) BoxwellService::deleteMemo(m->id);
    BoxwellService::addMemo(makeMemo("a", DateTime::local(2024, 5, 1, 8)));  // the first version: no originId
    // Every version points back to "a" through its originId. In the third case "b" and "c" tie at
    // 10:00, so "c" wins on id and "a2", created earlier, loses.
    for (const auto& [id, created] : c.versions) BoxwellService::addMemo(makeMemo(id, created, std::nullopt, QString("a")));
    SyncService::deduplicateByOriginId();
    QStringList left;
    for (const MemoPtr& m : BoxwellService::getAllMemos()) left << m->id;
    EXPECT_EQ(left, QStringList({"a", c.stays}));
    // Each losing version must be tombstoned and the survivor must not be, so a peer cannot bring
    // a loser back.
    for (const auto& [id, created] : c.versions) EXPECT_EQ(BoxwellService::isTombstoned(id), id != c.stays) << id.toStdString();
  }
}

// Incoming password data is adopted only when its changedAt reads as a time and lies no more than
// about a day ahead of now. An hour ahead is accepted, while a day plus two minutes ahead, or
// further, is refused, as are a missing value and an unreadable one.
TEST_F(SyncServiceTest, PasswordDataIsAdoptedOnlyWithASaneChangeTime) {
  const QString salt = QString(QByteArray(32, 's').toBase64()), hash = QString(QByteArray(32, 'h').toBase64());
  const QDateTime now = QDateTime::currentDateTimeUtc();
  auto iso = [](const QDateTime& t) { return t.toString(Qt::ISODateWithMs); };
  struct Case {
    const char* name;
    QVariant changedAt;
    bool adopted;
  };
  const std::vector<Case> cases = {
      {"missing", QVariant(), false},
      {"unreadable", QString("yesterday"), false},
      {"far ahead", iso(now.addDays(400)), false},
      {"just over a day ahead", iso(now.addSecs(24 * 3600 + 120)), false},
      {"an hour ahead", iso(now.addSecs(3600)), true},
      {"in the past", iso(now.addDays(-3)), true},
  };
  for (const Case& c : cases) {
    // Clears the stored salt, hash and change time and restarts SecurityService, so an adoption in
    // one case cannot make the next case pass.
    BoxwellService::setPbkdf2Salt(std::nullopt);
    BoxwellService::setPasswordHash(std::nullopt);
    BoxwellService::setPasswordChangedAt(std::nullopt);
    SecurityService::resetForTest();
    QFuture<void> init = SecurityService::init();
    ASSERT_TRUE(QTest::qWaitFor([&] { return init.isFinished(); }, 5000));
    QVariantMap m = SyncMessages::importSecurityData(salt, hash, std::nullopt);
    // Overwrites changedAt after the message is built; an empty QVariant stands for a sender that
    // sent no change time.
    m.insert("changedAt", c.changedAt);
    SyncService::handleWorkerMessage(m, false);
    // Adoption can finish after handleWorkerMessage returns, so the test waits: up to 3 s when the
    // hash should arrive, and only 200 ms when it must not, which is just long enough to catch a
    // wrong late adoption.
    QTest::qWaitFor([&] { return BoxwellService::getPasswordHash() == hash; }, c.adopted ? 3000 : 200);
    EXPECT_EQ(BoxwellService::getPasswordHash() == hash, c.adopted) << c.name;
  }
}

TEST_F(SyncServiceTest, AReceivedFileIsMovedIntoPlaceOnlyInsideItsFolder) {
  QDir().mkpath(dir.filePath("memo_images"));
  // The temporary download sits inside memo_images under a hidden ".part" name, the shape a
  // received file takes before it is moved into place.
  const QString temp = dir.filePath("memo_images/.sync-abc123.part");
  auto writeTemp = [&] {
    QFile f(temp);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("bytes");
  };
  writeTemp();
  // A valid destination in the same folder: the bytes must appear there and the temporary file
  // must be gone.
  SyncService::handleWorkerMessage(SyncMessages::storeFile("memo_images/1_a.png", temp), false);
  QFile placed(dir.filePath("memo_images/1_a.png"));
  ASSERT_TRUE(placed.open(QIODevice::ReadOnly));
  EXPECT_EQ(placed.readAll(), "bytes");
  EXPECT_FALSE(QFile::exists(temp));

  // Each target either climbs out of memo_images or names the store file directly; the temporary
  // file is rewritten each time because a successful move would consume it.
  for (const QString& hostile : {QString("../1_a.png"), QString("memo_images/../memos.boxwell"), QString("memos.boxwell")}) {
    writeTemp();
    SyncService::handleWorkerMessage(SyncMessages::storeFile(hostile, temp), false);
    // A 5-byte store file could only be "bytes" moved over it, so that combination is what signals
    // a wrong move.
    EXPECT_FALSE(QFile::exists(dir.filePath("memos.boxwell")) && QFileInfo(dir.filePath("memos.boxwell")).size() == 5) << hostile.toStdString();
    EXPECT_FALSE(QFile::exists(QFileInfo(dir.path() + "/../1_a.png").absoluteFilePath())) << hostile.toStdString();
  }
}

TEST_F(SyncServiceTest, NothingHappensWithoutPeersOrAConnectedMesh) {
  int changes = 0;
  QObject scope;  // ends the connection with the test, so later tests do not reach `changes`
  // Counts every change of the sync state; without a connected mesh and peers the count must stay
  // zero.
  QObject::connect(&SyncService::syncStateNotifier(), &ObservableBase::changed, &scope, [&] { ++changes; });
  // With no peers, the returned future is already finished, so no pass runs.
  EXPECT_TRUE(SyncService::triggerSync().isFinished());
  BoxwellService::setPeerDevices({PeerDevice("hs-1", "Other", "127.1.2.3")});
  EXPECT_TRUE(SyncService::triggerSync().isFinished());  // not connected
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(SyncService::lastSyncResultNotifier().value(), std::nullopt);
}

// While one pass is running, further triggers return at once, and any number of them collapse into
// a single follow-up pass.
TEST_F(SyncServiceTest, ThreeTriggersDuringAPassGiveExactlyOneMorePass) {
  connectMesh();
  std::promise<void> release;
  // The peer blocks on this shared future inside its first conversation, which holds the first
  // pass open until release is set.
  std::shared_future<void> released = release.get_future().share();
  auto peer = scriptedPeer([released](SyncProtocol& p) {
    released.wait();
    answerEmpty(p);
  });
  BoxwellService::setPeerDevices({PeerDevice("hs-1", "Other", mesh.addressOf(peer->node))});
  QFuture<void> first = SyncService::triggerSync();
  // Waits until the first conversation has actually reached the peer, so the triggers below really
  // land during a pass.
  ASSERT_TRUE(QTest::qWaitFor([&] { return peer->conversations == 1; }, 5000));
  EXPECT_EQ(SyncService::syncStateNotifier().value(), SyncState::syncing);
  // Triggers made during a pass return already-finished futures instead of queuing a pass each.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(SyncService::triggerSync().isFinished());
  release.set_value();
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.isFinished(); }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return peer->conversations == 2 && SyncService::syncStateNotifier().value() == SyncState::idle; }, 10000));
  // Waits a little longer so that a third, unwanted pass would have time to reach the peer and
  // fail the count.
  QTest::qWait(300);
  EXPECT_EQ(peer->conversations, 2);
  EXPECT_EQ(SyncService::lastSyncResultNotifier().value(), QStringLiteral("ok"));
  stopPeer(*peer);
}

// The result of a pass is "ok" when at least one peer synced and no peer failed (unreachable peers
// are skipped), "partial" when some synced and one failed, and "failed" when none synced. Only an
// actual error leaves the state at error. Only peers that synced get a lastSyncTime.
TEST_F(SyncServiceTest, PeersAreTalliedIntoThePassResult) {
  connectMesh();
  auto synced = scriptedPeer(answerEmpty);
  // Answers the sync request with a pong, which the initiator treats as an error for that peer.
  auto failing = scriptedPeer([](SyncProtocol& p) {
    p.readMessage();
    p.writeMessage({SyncMessageType::pong, {}});
  });
  // No node holds this address, so a peer with it counts as offline rather than failing.
  const QString offline = "127.1.1.1";
  struct Case {
    const char* name;
    QList<PeerDevice> peers;
    QString result;
    SyncState state;
    QStringList syncedIds;
  };
  const std::vector<Case> cases = {
      {"offline then synced",
       {PeerDevice("off", "Off", offline), PeerDevice("ok", "Ok", mesh.addressOf(synced->node))},
       "ok", SyncState::idle, {"ok"}},
      {"synced then error",
       {PeerDevice("ok", "Ok", mesh.addressOf(synced->node)), PeerDevice("bad", "Bad", mesh.addressOf(failing->node))},
       "partial", SyncState::error, {"ok"}},
      {"all offline", {PeerDevice("off", "Off", offline)}, "failed", SyncState::idle, {}},
  };
  for (const Case& c : cases) {
    BoxwellService::setPeerDevices(c.peers);
    ASSERT_TRUE(runPass()) << c.name;
    EXPECT_EQ(SyncService::lastSyncResultNotifier().value(), c.result) << c.name;
    EXPECT_EQ(SyncService::syncStateNotifier().value(), c.state) << c.name;
    QStringList withTime;
    for (const PeerDevice& p : SyncService::peerDevicesNotifier().value()) {
      if (p.lastSyncTime) withTime << p.deviceId;
    }
    EXPECT_EQ(withTime, c.syncedIds) << c.name;
    // The listener for incoming conversations must still be running after each pass, whatever the
    // pass result was.
    EXPECT_EQ(SyncService::listenerRunning(), true) << c.name;
  }
  stopPeer(*synced);
  stopPeer(*failing);
}

}  // namespace
