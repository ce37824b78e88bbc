/*
 * Runs device sync on the UI thread. A pass walks the stored peers one at a time and starts a
 * client worker for each, with a fresh store snapshot. A listener worker serves the peers that
 * connect in. Both kinds of worker post QVariantMap messages, and handleWorkerMessage applies them
 * to the store, the media files and the password data; its result tells a pass when a peer's turn
 * is over. One function-local SyncState_ holds the shared flags, the listener and the allow list.
 * A pass moves through runPeer, afterPeer and finishPass, and each next peer starts from a
 * zero-delay timer.
 */
#include "core/sync/sync_service.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "core/base/clock.h"
#include "core/base/futures.h"
#include "core/base/local_date_time.h"
#include "core/memos/memo.h"
#include "core/security/security_service.h"
#include "core/server/tailscale_auth_service.h"
#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "core/sync/mesh/tailscale_service.h"
#include "core/sync/workers/sync_messages.h"
#include "core/sync/workers/sync_workers.h"

namespace {

// One pass, shared by its workers' callbacks. next indexes the peer to start. ok counts peers that
// ended "done" and failed counts those that ended "error"; a "peer_offline" peer counts as
// neither. node is the mesh handle taken at the start. promise finishes once, in endPass.
struct Pass {
  QList<PeerDevice> peers;
  qsizetype next = 0;
  int ok = 0;
  int failed = 0;
  int64_t node = 0;
  std::shared_ptr<QPromise<void>> promise;
};

// The allow list is a single shared object, and the listener worker receives it as args.peers.
// Later set() calls therefore reach the same instance the worker holds.
struct SyncState_ {
  bool syncInProgress = false;
  bool resyncRequested = false;
  QPointer<SyncListenerWorker> listener;
  QObject* listenerPort = nullptr;  // the listener's messages arrive through it; deleting it closes the port
  int64_t listenerHandle = 0;
  std::shared_ptr<SyncSnapshotSlot> listenerSnapshot;
  std::shared_ptr<SyncPeerAllowList> allowList = std::make_shared<SyncPeerAllowList>();
};

SyncState_& st() {
  static SyncState_ s;
  return s;
}

// This object is never deleted and lives on the thread that first calls ui(), the UI thread.
// Worker signal handlers and timers use it as their context, so their lambdas run on that thread.
QObject* ui() {
  static QObject* o = new QObject;
  return o;
}

void log(const QString& line) { qDebug().noquote() << line; }

QString what(const std::exception& e) { return QString::fromUtf8(e.what()); }

QString nowText() { return LocalDateTime::format(Clock::now()); }

SyncSnapshot takeSnapshot() {
  SyncSnapshot s;
  s.basePath = PathService::basePath();
  const QList<MemoPtr> memos = BoxwellService::getAllMemos();
  s.memos.reserve(memos.size());
  for (const MemoPtr& m : memos) s.memos.append(m->toSyncJson());
  s.tombstones = BoxwellService::getAllTombstones();
  s.pbkdf2Salt = BoxwellService::getPbkdf2Salt();
  s.passwordHash = BoxwellService::getPasswordHash();
  s.passwordChangedAt = BoxwellService::getPasswordChangedAt();
  return s;
}

void updateAllowList(const QList<PeerDevice>& peers) {
  QStringList addresses;
  for (const PeerDevice& p : peers) addresses.append(p.tailscaleIp);
  st().allowList->set(addresses);
}

// Only a state that is still syncing goes back to idle, so an error set by failPass or by a worker
// stays visible. syncInProgress is cleared before a requested resync starts; otherwise triggerSync
// would only set the flag again. The resync starts before this pass's promise finishes.
void endPass(const std::shared_ptr<Pass>& pass) {
  SyncState_& s = st();
  s.syncInProgress = false;
  if (SyncService::syncStateNotifier().value() == SyncState::syncing) SyncService::syncStateNotifier().set(SyncState::idle);
  if (s.resyncRequested) {
    s.resyncRequested = false;
    SyncService::triggerSync();
  }
  pass->promise->finish();
}

void failPass(const std::shared_ptr<Pass>& pass, const QString& failure) {
  log(QStringLiteral("[SyncService] triggerSync error: ") + failure);
  SyncService::syncStateNotifier().set(SyncState::error);
  SyncService::lastSyncResultNotifier().set(failure);
  endPass(pass);
}

// With no successful peer the result is "failed" and the last sync time is left unchanged.
// Otherwise the result is "ok", or "partial" when some peer failed, and the listener gets a fresh
// snapshot. E.g. 2 done and 1 error give "partial"; 2 offline and 1 error give "failed".
void finishPass(const std::shared_ptr<Pass>& pass) {
  try {
    if (pass->ok == 0) {
      SyncService::lastSyncResultNotifier().set(QStringLiteral("failed"));
    } else {
      BoxwellService::setLastSyncTime(nowText());
      SyncService::lastSyncResultNotifier().set(pass->failed == 0 ? QStringLiteral("ok") : QStringLiteral("partial"));
      SyncService::restartListener();
    }
    SyncService::refreshPeerDevices();
  } catch (const std::exception& e) {
    failPass(pass, what(e));
    return;
  }
  endPass(pass);
}

void runPeer(const std::shared_ptr<Pass>& pass);

// A store failure while recording the peer's sync time counts that peer as failed. The next peer
// starts from a zero-delay timer, so runPeer is never entered again from inside the worker's
// signal handler.
void afterPeer(const std::shared_ptr<Pass>& pass, const PeerDevice& peer, const QString& result) {
  try {
    if (result == QLatin1String("done")) {
      BoxwellService::updatePeerDeviceLastSync(peer.deviceId, nowText());
      ++pass->ok;
    } else if (result == QLatin1String("error")) {
      ++pass->failed;
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("[SyncService] sync with ") + peer.deviceName + QStringLiteral(" failed: ") + what(e));
    ++pass->failed;
  }
  QTimer::singleShot(0, ui(), [pass] { runPeer(pass); });
}

void runPeer(const std::shared_ptr<Pass>& pass) {
  if (pass->next >= pass->peers.size()) {
    finishPass(pass);
    return;
  }
  const PeerDevice peer = pass->peers[pass->next++];
  SyncSnapshot snapshot;
  try {
    snapshot = takeSnapshot();  // afresh for every peer: what one peer sent is offered to the next
  } catch (const std::exception& e) {
    failPass(pass, what(e));
    return;
  }
  auto* worker = new SyncClientWorker({TailscaleService::libraryPath(), pass->node, peer.tailscaleIp, std::move(snapshot)});
  // A turn can end in two ways, by the final message or by the thread finishing, and both may
  // fire. done makes only the first one count.
  auto done = std::make_shared<bool>(false);
  auto finish = [pass, peer, done](const QString& result) {
    if (*done) return;
    *done = true;
    afterPeer(pass, peer, result);
  };
  // Messages that give no result, such as progress or stored memos, are applied but do not end the
  // turn.
  QObject::connect(worker, &SyncWorker::posted, ui(), [finish, done](const QVariantMap& m) {
    if (*done) return;
    if (const std::optional<QString> result = SyncService::handleWorkerMessage(m, false)) finish(*result);
  });
  // The worker's deletion is scheduled in every case, including when its result already arrived.
  QObject::connect(worker, &QThread::finished, ui(), [worker, finish, done] {
    worker->deleteLater();
    if (*done) return;
    // A worker that ended without its final message still ends this peer's turn.
    SyncService::handleWorkerMessage(SyncMessages::error(QStringLiteral("client: the worker ended without a result")), false);
    finish(QStringLiteral("error"));
  });
  worker->start();
}

// A missing or null value is refused, and so is any text LocalDateTime cannot parse. Any past time
// is accepted, and so is a time up to the limit ahead of now: now plus 23 hours passes, now plus
// 25 hours is refused.
bool acceptablePasswordChange(const QVariant& changedAt) {
  if (!changedAt.isValid() || changedAt.isNull()) return false;
  const std::optional<DateTime> when = LocalDateTime::tryParse(changedAt.toString());
  if (!when) return false;
  return !Clock::now().addSeconds(SyncService::kMaxPasswordChangeAheadSeconds).isBefore(*when);
}

// The memo may arrive as a QJsonObject or as a variant map. A tombstoned id is never stored again.
// An existing memo is replaced only by a strictly newer version, so a memo echoed back with an
// equal version text causes no write.
void storeMemo(const QVariantMap& message) {
  const QVariant raw = message.value(QStringLiteral("memo"));
  const QJsonObject map = raw.canConvert<QJsonObject>() ? raw.value<QJsonObject>() : QJsonObject::fromVariantMap(raw.toMap());
  const MemoPtr memo = Memo::fromSyncJson(map);  // refuses ids over the store's key limit
  if (BoxwellService::isTombstoned(memo->id)) return;
  if (const MemoPtr existing = BoxwellService::getMemoById(memo->id)) {
    const MemoDigest have = MemoDigest::fromSyncMap(existing->toSyncJson());
    const MemoDigest got = MemoDigest::fromSyncMap(memo->toSyncJson());
    if (!got.isNewerThan(have)) return;
  }
  BoxwellService::addMemo(memo);
}

// Failures are logged, not thrown. A path that does not resolve is refused, and its temporary file
// is deleted only when it has the worker's naming and lies inside the media folders. Otherwise the
// temporary file must have that naming and sit in the target's own folder, so the rename stays
// within one directory.
void storeFile(const QVariantMap& message) {
  const QString path = message.value(QStringLiteral("path")).toString();
  const QString temp = message.value(QStringLiteral("tempPath")).toString();
  auto fail = [&](const QString& failure) {
    log(QStringLiteral("[SyncService] storeFile error (") + path + QStringLiteral("): ") + failure);
  };
  const bool markdown = PathService::kindOfStoredPath(path) == MediaKind::markdown;
  const std::optional<QString> target = SyncConversation::resolveWirePath(PathService::basePath(), {path, markdown});
  const QFileInfo tempInfo(temp);
  // The bytes wait beside their target under a name only the sync worker gives.
  const bool ours = tempInfo.fileName().startsWith(QLatin1String(".sync-")) && tempInfo.fileName().endsWith(QLatin1String(".part"));
  if (!target) {
    if (ours && PathService::resolveMediaIn(PathService::basePath(), PathService::kindOfStoredPath(path).value_or(MediaKind::file), temp)) {
      QFile::remove(temp);
    }
    fail(QStringLiteral("Path escapes app directory: ") + path);
    return;
  }
  if (!ours || tempInfo.absolutePath() != QFileInfo(*target).absolutePath()) {
    fail(QStringLiteral("unexpected temporary file"));
    return;
  }
  std::error_code ec;
  // The rename replaces an existing target file. When it fails, the partial file is removed so it
  // does not stay beside the target.
  std::filesystem::rename(QFile::encodeName(temp).toStdString(), QFile::encodeName(*target).toStdString(), ec);
  if (ec) {
    QFile::remove(temp);
    fail(QString::fromStdString(ec.message()));
  }
}

}  // namespace

Observable<SyncState>& SyncService::syncStateNotifier() {
  static auto* n = new Observable<SyncState>(SyncState::idle);
  return *n;
}

Observable<std::optional<SyncProgress>>& SyncService::progressNotifier() {
  static auto* n = new Observable<std::optional<SyncProgress>>(std::nullopt);
  return *n;
}

Observable<std::optional<QString>>& SyncService::lastSyncResultNotifier() {
  static auto* n = new Observable<std::optional<QString>>(std::nullopt);
  return *n;
}

Observable<int>& SyncService::syncCompletionCounter() {
  static auto* n = new Observable<int>(0);
  return *n;
}

Observable<QList<PeerDevice>>& SyncService::peerDevicesNotifier() {
  static auto* n = new Observable<QList<PeerDevice>>();
  return *n;
}

// A call during a pass only sets resyncRequested, so any number of calls add just one more pass.
// Every early return gives a ready future; only a pass that started returns its own future, which
// finishes in endPass.
QFuture<void> SyncService::triggerSync() {
  SyncState_& s = st();
  if (s.syncInProgress) {
    s.resyncRequested = true;
    return Futures::ready();
  }
  QList<PeerDevice> peers;
  try {
    peers = BoxwellService::getPeerDevices();
  } catch (const std::exception& e) {
    log(QStringLiteral("[SyncService] triggerSync error: ") + what(e));
    return Futures::ready();
  }
  if (peers.isEmpty() || TailscaleService::statusNotifier().value() != TailscaleStatus::connected) return Futures::ready();

  s.syncInProgress = true;
  syncStateNotifier().set(SyncState::syncing);
  progressNotifier().set(SyncProgress{});
  if (TailscaleService::nodeHandle() == 0) {
    s.syncInProgress = false;
    syncStateNotifier().set(SyncState::idle);
    return Futures::ready();
  }

  auto pass = std::make_shared<Pass>();
  pass->peers = peers;
  pass->node = TailscaleService::nodeHandle();
  pass->promise = std::make_shared<QPromise<void>>();
  pass->promise->start();
  QFuture<void> done = pass->promise->future();
  try {
    // The device id and name are read only so that a store failure fails the pass before any
    // worker starts.
    BoxwellService::getDeviceId();
    BoxwellService::getDeviceName();
    updateAllowList(peers);
  } catch (const std::exception& e) {
    failPass(pass, what(e));
    return done;
  }
  runPeer(pass);
  return done;
}

bool SyncService::passInProgress() { return st().syncInProgress; }

QFuture<void> SyncService::recordDeletion(const QString& memoId) {
  try {
    BoxwellService::addTombstone(memoId);
  } catch (...) {
    return Futures::failed(std::current_exception());
  }
  triggerIfConnected();
  return Futures::ready();
}

void SyncService::triggerIfConnected() {
  if (TailscaleService::statusNotifier().value() == TailscaleStatus::connected) triggerSync();
}

void SyncService::refreshPeerDevices() {
  QList<PeerDevice> peers;
  try {
    peers = BoxwellService::getPeerDevices();
  } catch (const std::exception& e) {
    log(QStringLiteral("[SyncService] refreshPeerDevices error: ") + what(e));
    return;
  }
  updateAllowList(peers);
  peerDevicesNotifier().set(peers);
}

// The snapshot slot is made afresh for each listener and shared with it as args.latest, and
// restartListener later puts newer snapshots into it. The worker's messages go through
// listenerPort, so deleting the port cuts them off. The finished handler uses ui() instead, so the
// worker is still deleted after that.
QFuture<void> SyncService::startListener() {
  SyncState_& s = st();
  if (s.listener || !TailscaleService::bridge()) return Futures::ready();
  const int64_t node = TailscaleService::nodeHandle();
  if (node == 0) return Futures::ready();
  SyncListenerWorker::Args args;
  try {
    args.snapshot = takeSnapshot();
    args.deviceId = BoxwellService::getDeviceId();
    args.deviceName = BoxwellService::getDeviceName();
    updateAllowList(BoxwellService::getPeerDevices());
  } catch (const std::exception& e) {
    // A failure here leaves s.listener unset, so a later call starts again from the beginning.
    return Futures::failedWith(std::runtime_error(e.what()));
  }
  args.libraryPath = TailscaleService::libraryPath();
  args.nodeHandle = node;
  args.peers = s.allowList;
  s.listenerSnapshot = std::make_shared<SyncSnapshotSlot>();
  args.latest = s.listenerSnapshot;

  auto* worker = new SyncListenerWorker(std::move(args));
  s.listenerPort = new QObject(ui());
  QObject::connect(worker, &SyncWorker::posted, s.listenerPort, [](const QVariantMap& m) {
    // This message only reports the worker's listener handle. It is kept in the state and not
    // applied as a sync message.
    if (m.value(QStringLiteral("type")) == QLatin1String("listenerHandle")) {
      st().listenerHandle = m.value(QStringLiteral("lnHandle")).toLongLong();
      return;
    }
    handleWorkerMessage(m, true);
  });
  QObject::connect(worker, &QThread::finished, ui(), [worker] { worker->deleteLater(); });
  s.listener = worker;
  worker->start();
  return Futures::ready();
}

void SyncService::stopListener() {
  SyncState_& s = st();
  if (s.listener) s.listener->stop();  // closes the listener handle; a conversation under way ends on its own
  s.listenerHandle = 0;
  if (s.listenerPort) {
    delete s.listenerPort;
    s.listenerPort = nullptr;
    log(QStringLiteral("[SyncService] listener port closed"));
  }
  s.listener = nullptr;
  s.listenerSnapshot.reset();
}

// When no listener runs, or it has ended, or it has no snapshot slot, it is stopped and started
// anew; startListener takes a fresh snapshot itself.
void SyncService::restartListener() {
  SyncState_& s = st();
  if (s.listener && !s.listener->isFinished() && s.listenerSnapshot) {
    // Both devices often sync at once: a conversation the listener is serving is never cut short;
    // it takes the fresh snapshot for its next conversation.
    s.listenerSnapshot->set(std::make_shared<const SyncSnapshot>(takeSnapshot()));
    refreshPeerDevices();
    return;
  }
  stopListener();
  startListener();
}

bool SyncService::listenerRunning() { return st().listener && !st().listener->isFinished(); }

// Unknown types are ignored and give none. An exception while applying a message is logged and
// also gives none, so one failing memo or file does not end a client's turn.
std::optional<QString> SyncService::handleWorkerMessage(const QVariantMap& m, bool fromListener) {
  const QString type = m.value(QStringLiteral("type")).toString();
  try {
    if (type == QLatin1String("storeMemo")) {
      storeMemo(m);
    } else if (type == QLatin1String("storeFile")) {
      storeFile(m);
    } else if (type == QLatin1String("applyTombstone")) {
      const QString id = m.value(QStringLiteral("memoId")).toString();
      BoxwellService::addTombstone(id);
      BoxwellService::deleteMemo(id);
    } else if (type == QLatin1String("importSecurityData")) {
      // Only the user's own devices reach this (the workers talk to stored peers alone); a change
      // time that does not parse or lies far ahead could otherwise lock the user out for good.
      const QVariant changedAt = m.value(QStringLiteral("changedAt"));
      if (!acceptablePasswordChange(changedAt)) {
        log(QStringLiteral("[SyncService] importSecurityData refused: change time missing, unreadable or ahead"));
        return std::nullopt;
      }
      // The import runs on its own. A failure there is only logged and does not change this
      // message's result.
      Futures::whenFinished(SecurityService::importSecurityData(m.value(QStringLiteral("salt")).toString(),
                                                                m.value(QStringLiteral("hash")).toString(), changedAt.toString()),
                            ui(), [](std::exception_ptr e) {
                              if (e) log(QStringLiteral("[SyncService] importSecurityData error: ") + Futures::describe(e));
                            });
    } else if (type == QLatin1String("progress")) {
      progressNotifier().set(SyncMessages::progressOf(m));
    } else if (type == QLatin1String("syncCompleted")) {
      // Duplicates are removed and old tombstones cleaned up before idle and "ok" are published. A
      // failure to write the last sync time is logged, but the conversation still counts as done.
      // Only a listener's conversation registers peers and refreshes the listener here; a client
      // pass does that in finishPass.
      deduplicateByOriginId();
      BoxwellService::cleanupOldTombstones();
      syncStateNotifier().set(SyncState::idle);
      progressNotifier().set(std::nullopt);
      try {
        BoxwellService::setLastSyncTime(nowText());
      } catch (const std::exception& e) {
        log(QStringLiteral("[SyncService] _handleWorkerMessage error: ") + what(e));
      }
      lastSyncResultNotifier().set(QStringLiteral("ok"));
      syncCompletionCounter().setAndNotify(syncCompletionCounter().value() + 1);
      if (fromListener) {
        TailscaleAuthService::autoRegisterPeers();
        restartListener();
      }
      return QStringLiteral("done");
    } else if (type == QLatin1String("peerRefused")) {
      // Perhaps a device of the user's that this one has not registered yet: the registry is asked
      // again (not more than once a minute, so a stranger cannot make this device call the server
      // at will); its next attempt then gets through.
      log(QStringLiteral("[SyncService] refused a connection from ") + m.value(QStringLiteral("address")).toString());
      // Static, so the time of the last request lasts across calls; 0 means never asked. E.g.
      // after a request, refusals 10 s and 50 s later cause no new request, and one 61 s later
      // does.
      static qint64 lastAsked = 0;
      const qint64 now = Clock::nowMs();
      if (lastAsked == 0 || now - lastAsked >= 60000) {
        lastAsked = now;
        TailscaleAuthService::autoRegisterPeers();
      }
    } else if (type == QLatin1String("peer_offline")) {
      return QStringLiteral("peer_offline");
    } else if (type == QLatin1String("error")) {
      const QString message = m.value(QStringLiteral("message")).toString();
      log(QStringLiteral("[SyncService] worker error: ") + message);
      // A listener's error is only logged. It ends that incoming conversation without marking this
      // device's own sync as failed.
      if (!fromListener) {
        syncStateNotifier().set(SyncState::error);
        lastSyncResultNotifier().set(message);
      }
      return QStringLiteral("error");
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("[SyncService] _handleWorkerMessage error: ") + what(e));
  }
  return std::nullopt;
}

// Memos without an originId are never touched. The comparator sorts each group newest createdAt
// first, with the greater id first on equal times, and every memo after the first is tombstoned
// and deleted. E.g. ids "a" and "b" created at the same moment keep "b". A failure stops the
// sweep, and the groups not yet reached stay as they were.
void SyncService::deduplicateByOriginId() {
  try {
    QHash<QString, QList<MemoPtr>> groups;
    for (const MemoPtr& m : BoxwellService::getAllMemos()) {
      if (m->originId) groups[*m->originId].append(m);
    }
    for (QList<MemoPtr>& group : groups) {
      if (group.size() < 2) continue;
      std::sort(group.begin(), group.end(), [](const MemoPtr& a, const MemoPtr& b) {
        if (a->createdAt.isBefore(b->createdAt) != b->createdAt.isBefore(a->createdAt)) return b->createdAt.isBefore(a->createdAt);
        return a->id > b->id;
      });
      for (qsizetype i = 1; i < group.size(); ++i) {
        BoxwellService::addTombstone(group[i]->id);
        BoxwellService::deleteMemo(group[i]->id);
      }
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("[SyncService] _deduplicateByOriginId error: ") + what(e));
  }
}

void SyncService::resetForTest() {
  stopListener();
  st().syncInProgress = false;
  st().resyncRequested = false;
  st().allowList->set({});
  syncStateNotifier().set(SyncState::idle);
  progressNotifier().set(std::nullopt);
  lastSyncResultNotifier().set(std::nullopt);
  syncCompletionCounter().set(0);
  peerDevicesNotifier().set({});
}
