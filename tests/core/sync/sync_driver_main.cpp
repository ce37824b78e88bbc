// The app's core as a headless process, for tests that sync two or more devices: the real
// store, the real secure storage (the keyring of the session it runs in), the stand-in bridge
// beside the executable, and the sync engine. Commands come as JSON lines on standard input and
// every command is answered by one JSON line on standard output.
//
//   tavio_sync_driver <data folder>
//   {"cmd":"signIn","refreshToken":T}    stores the Google refresh token, signs in silently: {"ok":bool}
//   {"cmd":"start"}                      start-up's mesh task (auth key from the app server, the node,
//                                        the server's devices as peers): {"status","ips","error","peers"}
//   {"cmd":"refresh"}                    the refresh action: register peers, then a pass
//   {"cmd":"connect","authKey":K}        {"status":"connected","ips":...,"error":...}
//   {"cmd":"peer","id":I,"name":N,"ip":A} adds a stored peer
//   {"cmd":"password","password":P}      sets the security password
//   {"cmd":"changePassword","old":O,"new":N}
//   {"cmd":"unlock","password":P}        {"ok":bool}
//   {"cmd":"add","id":I,"text":T,"secret":S?,"picture":bytes in Base64?}
//   {"cmd":"edit","id":OLD,"newId":I,"text":T}   a new version replacing OLD, as the composer does
//   {"cmd":"delete","id":I}
//   {"cmd":"sync"}                       {"result":..., "state":...} once the pass has ended
//   {"cmd":"dump"}                       memos (with picture digests and opened secrets), tombstones, security state
//   {"cmd":"quit"}
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "core/base/clock.h"
#include "core/base/crypto.h"
#include "core/base/futures.h"
#include "core/google/windows_google_auth_service.h"
#include "core/memos/memo.h"
#include "core/security/security_service.h"
#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "core/sync/mesh/tailscale_service.h"
#include "core/sync/sync_service.h"
#include "core/sync/sync_startup.h"

namespace {

// Compact JSON has no line breaks, so each reply is exactly one line; the flush lets the test
// reading the pipe see it at once.
void reply(const QJsonObject& o) {
  std::fputs(QJsonDocument(o).toJson(QJsonDocument::Compact).constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The continuation takes the finished future itself, so it runs even when the future failed, and
// it runs on the application thread because the application object is the context.
template <typename T>
void after(QFuture<T> f, std::function<void(QFuture<T>)> then) {
  f.then(QCoreApplication::instance(), [then](QFuture<T> done) { then(done); });
}

const char* stateName(SecurityState s) {
  switch (s) {
    case SecurityState::virgin: return "virgin";
    case SecurityState::recovery: return "recovery";
    case SecurityState::ready: return "ready";
  }
  // Reached only for a value outside the three cases listed.
  return "?";
}

// Pictures are compared across devices by the hex text of their SHA-256 digests rather than by
// their bytes.
QString sha(const QByteArray& b) { return QString::fromLatin1(Crypto::sha256(b).toHex()); }

QJsonObject dump() {
  QJsonArray memos;
  for (const MemoPtr& m : BoxwellService::getAllMemos()) {
    QJsonObject o{{"id", m->id}, {"content", m->content}, {"originId", m->originId.value_or(QString())}};
    QJsonArray pictures;
    for (const QString& p : m->imagePaths) {
      // Stored picture paths are relative to the data folder; an unreadable file is reported as
      // "missing".
      QFile f(PathService::basePath() + "/" + p);
      pictures.append(f.open(QIODevice::ReadOnly) ? sha(f.readAll()) : QStringLiteral("missing"));
    }
    o.insert("pictures", pictures);
    QJsonArray secrets;
    for (const QString& segment : m->encryptedSegments) {
      try {
        // Secrets are opened only while unlocked; a segment that fails to decrypt becomes
        // "undecryptable" instead of aborting the whole dump.
        secrets.append(SecurityService::isUnlocked() ? SecurityService::decryptText(segment) : QStringLiteral("locked"));
      } catch (const std::exception& e) {
        secrets.append(QStringLiteral("undecryptable"));
      }
    }
    o.insert("secrets", secrets);
    memos.append(o);
  }
  QJsonObject tombstones;
  const QMap<QString, QString> t = BoxwellService::getAllTombstones();
  for (auto it = t.cbegin(); it != t.cend(); ++it) tombstones.insert(it.key(), it.value());
  // "completed" is the sync completion counter; a test compares two readings of it to see that no
  // pass finished in between.
  return {{"memos", memos}, {"tombstones", tombstones}, {"security", stateName(SecurityService::state())},
          {"completed", SyncService::syncCompletionCounter().value()}};
}

MemoPtr newMemo(const QString& id, const QString& text) {
  // One clock reading serves all three times, so they agree.
  const DateTime now = Clock::now();
  return Memo::create(id, text, now, now, now);
}

QJsonObject meshState() {
  QJsonArray peers;
  for (const PeerDevice& p : BoxwellService::getPeerDevices()) peers.append(p.toJson());
  const TailscaleStatus s = TailscaleService::statusNotifier().value();
  // Every status other than connected or error is reported as "other"; missing ips or error become
  // empty text.
  return {{"status", s == TailscaleStatus::connected ? "connected" : s == TailscaleStatus::error ? "error" : "other"},
          {"ips", TailscaleService::ipNotifier().value().value_or(QString())},
          {"error", TailscaleService::errorNotifier().value().value_or(QString())},
          {"peers", peers}};
}

// Runs only on the application thread, since the input thread queues every call here. A line that
// is not a JSON object parses to an empty object and gets "unknown command". Commands that await
// futures reply from their continuations instead.
void handle(const QJsonObject& c) {
  const QString cmd = c.value("cmd").toString();
  if (cmd == "signIn") {
    // The token is stored first and the silent sign-in starts only after that; ok is false when
    // the sign-in future fails.
    after<void>(BoxwellService::setWindowsGoogleRefreshToken(c.value("refreshToken").toString()), [](QFuture<void>) {
      after<bool>(WindowsGoogleAuthService::signInSilently(), [](QFuture<bool> f) { reply({{"ok", Futures::resultOr(f, false)}}); });
    });
  } else if (cmd == "start") {
    // Mesh is turned on before the mesh task runs.
    BoxwellService::setTailscaleEnabled(true);
    after<void>(SyncStartup::runMeshTask(SyncStartup::defaultMeshSteps(), QCoreApplication::instance()),
                [](QFuture<void>) { reply(meshState()); });
  } else if (cmd == "refresh") {
    after<void>(SyncStartup::refresh(), [](QFuture<void>) { reply(meshState()); });
  } else if (cmd == "connect") {
    after<void>(TailscaleService::connect(c.value("authKey").toString()), [](QFuture<void>) {
      const auto ips = TailscaleService::ipNotifier().value();
      const auto error = TailscaleService::errorNotifier().value();
      const TailscaleStatus s = TailscaleService::statusNotifier().value();
      reply({{"status", s == TailscaleStatus::connected ? "connected" : s == TailscaleStatus::error ? "error" : "other"},
             {"ips", ips.value_or(QString())},
             {"error", error.value_or(QString())}});
    });
  } else if (cmd == "peer") {
    QList<PeerDevice> peers = BoxwellService::getPeerDevices();
    // Appended without checking for an existing id, then the sync service is told to reread the
    // peers.
    peers.append(PeerDevice(c.value("id").toString(), c.value("name").toString(), c.value("ip").toString()));
    BoxwellService::setPeerDevices(peers);
    SyncService::refreshPeerDevices();
    reply({{"ok", true}});
  } else if (cmd == "password") {
    after<void>(SecurityService::setupPassword(c.value("password").toString()),
                [](QFuture<void> f) { reply({{"ok", Futures::succeeded(f)}}); });
  } else if (cmd == "changePassword") {
    after<bool>(SecurityService::changePassword(c.value("old").toString(), c.value("new").toString()),
                [](QFuture<bool> f) { reply({{"ok", Futures::resultOr(f, false)}}); });
  } else if (cmd == "unlock") {
    after<bool>(SecurityService::recoverWithPassword(c.value("password").toString()),
                [](QFuture<bool> f) { reply({{"ok", Futures::resultOr(f, false)}}); });
  } else if (cmd == "add" || cmd == "edit") {
    // For "edit", "id" names the old memo and "newId" the replacement.
    const QString id = cmd == "add" ? c.value("id").toString() : c.value("newId").toString();
    MemoPtr m = newMemo(id, c.value("text").toString());
    if (c.contains("secret")) {
      // The marker points at segment 0, so content becomes, for example, "hello {{SECURED:0}}".
      m->content += QStringLiteral(" {{SECURED:0}}");
      m->encryptedSegments = {SecurityService::encryptText(c.value("secret").toString())};
    }
    if (c.contains("picture")) {
      // The current time in milliseconds makes each picture's name differ; the memo keeps the
      // relative path.
      const QString path = QStringLiteral("memo_images/%1_picture.png").arg(Clock::nowMs());
      QDir().mkpath(PathService::basePath() + "/memo_images");
      QFile f(PathService::basePath() + "/" + path);
      f.open(QIODevice::WriteOnly);
      f.write(QByteArray::fromBase64(c.value("picture").toString().toLatin1()));
      f.close();
      m->imagePaths = {path};
    }
    if (cmd == "edit") {
      const QString old = c.value("id").toString();
      const MemoPtr previous = BoxwellService::getMemoById(old);
      // Keeps the first id of an edit chain: editing m1 into m2 gives m2 the originId m1, and
      // editing m2 into m3 also gives m1.
      m->originId = previous && previous->originId ? previous->originId : std::optional<QString>(old);
      // The new version is stored before the old one is deleted, and the deletion is recorded so a
      // tombstone reaches peers; this reply does not wait for that recording.
      BoxwellService::addMemo(m);
      BoxwellService::deleteMemo(old);
      SyncService::recordDeletion(old);
    } else {
      BoxwellService::addMemo(m);
    }
    reply({{"ok", true}});
  } else if (cmd == "delete") {
    BoxwellService::deleteMemo(c.value("id").toString());
    // Unlike edit, this reply waits until the deletion is recorded.
    after<void>(SyncService::recordDeletion(c.value("id").toString()), [](QFuture<void> f) { reply({{"ok", Futures::succeeded(f)}}); });
  } else if (cmd == "sync") {
    // One pass of its own, after any pass already running (and any it asked for) has ended.
    auto* timer = new QTimer(QCoreApplication::instance());
    // Shared across ticks: every 20 ms the timer waits while any pass runs, triggers its own pass
    // once, and replies on the first idle tick after that.
    auto started = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, [timer, started] {
      if (SyncService::passInProgress()) return;
      if (!*started) {
        *started = true;
        SyncService::triggerSync();
        return;
      }
      // Later ticks may already be queued; deleteLater lets this one finish first.
      timer->deleteLater();
      const SyncState s = SyncService::syncStateNotifier().value();
      reply({{"result", SyncService::lastSyncResultNotifier().value().value_or(QString())},
             {"state", s == SyncState::idle ? "idle" : s == SyncState::error ? "error" : "syncing"}});
    });
    timer->start(20);
  } else if (cmd == "dump") {
    reply(dump());
  } else if (cmd == "quit") {
    // The mesh is disconnected first; the process leaves whatever that outcome is.
    after<void>(TailscaleService::disconnect(), [](QFuture<void>) { QCoreApplication::quit(); });
  } else {
    reply({{"error", "unknown command"}});
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Exit codes: 2 when no folder is given, 3 when the store fails to open, 4 when security init
  // fails.
  if (argc < 2) return 2;
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  PathService::initWithBasePath(folder);
  // app.exec has not started yet, so the event loop is pumped in 10 ms steps until the future
  // finishes.
  auto await = [](const QFuture<void>& f) {
    while (!f.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return Futures::succeeded(f);
  };
  if (!await(BoxwellService::initInFolder(folder))) return 3;
  SecurityService::setIterationsForTest(1000);  // every device of the test derives alike, only faster
  if (!await(SecurityService::init())) return 4;
  TailscaleService::initBindings();
  SyncStartup::followMesh();
  // The first line out tells the test whether the bridge loaded.
  reply({{"ready", TailscaleService::bridge() != nullptr}});

  // getline blocks, so stdin is read on its own thread, and each line is queued so that handle
  // runs on the application thread. End of input queues a quit, so closing stdin ends the process.
  std::thread input([] {
    std::string line;
    while (std::getline(std::cin, line)) {
      const QJsonObject c = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
      QMetaObject::invokeMethod(QCoreApplication::instance(), [c] { handle(c); }, Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { handle({{"cmd", "quit"}}); }, Qt::QueuedConnection);
  });
  // Left blocked in getline; the process exits with the thread still running.
  input.detach();
  return app.exec();
}
