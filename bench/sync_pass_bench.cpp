// Sync passes of SyncService (this device: the real store with 10,000 memos) with a listener that
// stands for the other device: a second pass when both hold the same memos, and a pass with 100
// new memos on each side. Printed beside the time of taking the store's snapshot alone.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdio>

#include "core/base/clock.h"
#include "core/memos/memo.h"
#include "core/server/api_config.h"
#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "core/sync/mesh/tailscale_service.h"
#include "core/sync/sync_service.h"
#include "core/sync/workers/sync_workers.h"
#include "support/bridge/standin_mesh.h"

namespace {

using Steady = std::chrono::steady_clock;

// Seconds elapsed since t on the steady clock.
double since(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

// Every memo gets the same date and times, so memos differ only in id and text.
MemoPtr memo(const QString& id) {
  const DateTime t = DateTime::local(2024, 5, 1, 9);
  return Memo::create(id, QStringLiteral("memo %1 with a line of text").arg(id), t, t, t);
}

// Keeps the event loop turning while polling, so work posted to this thread goes on. Gives up
// after 10 minutes.
template <typename T>
void await(const QFuture<T>& f) {
  QTest::qWaitFor([&] { return f.isFinished(); }, 600000);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  StandinMesh mesh;
  QTemporaryDir folder;
  // Paths point at the temporary folder before the store is opened there.
  PathService::initWithBasePath(folder.path());
  await(BoxwellService::initInFolder(folder.path()));
  for (int i = 0; i < 10000; ++i) BoxwellService::addMemo(memo(QStringLiteral("m%1").arg(i, 5, 10, QChar('0'))));

  TailscaleService::initBindings(StandinMesh::libraryPath());
  ApiConfig::setControlUrl(mesh.controlUrl());
  await(TailscaleService::connect(mesh.authKeyOf("acct")));
  const int64_t other = mesh.upNode("acct");

  // The other device: a listener answering from the same memos.
  SyncSnapshot theirs{QDir::tempPath(), {}, {}, {}, {}, {}};
  // The other device's snapshot starts as a copy of the store's 10,000 memos in sync form, so the
  // first timed pass finds both sides holding the same memos.
  for (const MemoPtr& m : BoxwellService::getAllMemos()) theirs.memos.append(m->toSyncJson());
  auto peers = std::make_shared<SyncPeerAllowList>();
  // Admits only the first entry of this device's comma-separated address list. An empty string is
  // used if none is known.
  peers->set({TailscaleService::ipNotifier().value().value_or(QString()).section(',', 0, 0)});
  // The slot lets the bench swap the listener's snapshot between passes without restarting the
  // listener.
  auto latest = std::make_shared<SyncSnapshotSlot>();
  latest->set(std::make_shared<const SyncSnapshot>(theirs));
  int64_t handle = 0;
  QObject context;
  SyncListenerWorker listener({StandinMesh::libraryPath(), other, theirs, "b", "B", peers, latest});
  QObject::connect(&listener, &SyncWorker::posted, &context, [&](const QVariantMap& m) {
    if (m.value("type") == "listenerHandle") handle = m.value("lnHandle").toLongLong();
  });
  listener.start();
  QTest::qWaitFor([&] { return handle > 0; }, 5000);
  BoxwellService::setPeerDevices({PeerDevice("hs-b", "B", mesh.addressOf(other))});

  auto start = Steady::now();
  // Converting every memo to sync JSON is the baseline cost of taking a snapshot, and the results
  // are discarded.
  for (const MemoPtr& m : BoxwellService::getAllMemos()) m->toSyncJson();
  const double snapshot = since(start);

  start = Steady::now();
  await(SyncService::triggerSync());
  const double same = since(start);
  // Read before the next pass overwrites it. Shows "-" if no result was set.
  const QString sameResult = SyncService::lastSyncResultNotifier().value().value_or("-");

  for (int i = 0; i < 100; ++i) BoxwellService::addMemo(memo(QStringLiteral("new-here-%1").arg(i)));
  SyncSnapshot more = theirs;
  // The listener gains 100 memos of its own while this store gained 100 others, so the pass has
  // memos to move in both directions.
  for (int i = 0; i < 100; ++i) more.memos.append(memo(QStringLiteral("new-there-%1").arg(i))->toSyncJson());
  latest->set(std::make_shared<const SyncSnapshot>(more));
  start = Steady::now();
  await(SyncService::triggerSync());
  const double hundred = since(start);
  // Lets queued events run for 200 ms before the result and the memo count are read.
  QTest::qWait(200);

  std::printf("snapshot of 10,000 memos (sync maps)       %6.3f s\n", snapshot);
  std::printf("second pass, same 10,000 memos on both     %6.3f s (%s; goal < 1 s)\n", same, qPrintable(sameResult));
  std::printf("pass with 100 new memos on each side       %6.3f s (%s; %lld memos here now)\n", hundred,
              qPrintable(SyncService::lastSyncResultNotifier().value().value_or("-")),
              static_cast<long long>(BoxwellService::getAllMemos().size()));
  // This device's listener stops first. Then the other listener's handle is closed so its worker
  // can be joined, and then the mesh disconnects.
  SyncService::stopListener();
  mesh.bridge().tsCloseListener(handle);
  listener.wait();
  await(TailscaleService::disconnect());
  mesh.bridge().tsClose(other);
  return 0;
}
