// A first sync of 10,000 memos with 200 MB of media from one node to another over the stand-in
// bridge (client worker to listener worker), beside a raw loopback TCP copy of the same bytes in
// the same run; with the peak resident memory of the process while both sides run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>

#include "core/sync/workers/sync_workers.h"
#include "support/bridge/standin_mesh.h"

namespace {

using Steady = std::chrono::steady_clock;

long peakRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Writing to clear_refs resets the process's resident high-water mark to its current size, so a
// later VmHWM read covers only what ran after this call.
void resetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Times a plain loopback copy of `bytes` bytes as the baseline. Binding with a zeroed port lets
// the kernel pick a free one, and getsockname reads it back into addr so the client can connect.
// The clock starts before accept, so connection setup counts too.
double rawCopySeconds(qint64 bytes) {
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(server, 1);
  getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::vector<char> block(1 << 20, 'x');
  const auto start = Steady::now();
  auto reader = std::async(std::launch::async, [&] {
    const int fd = accept(server, nullptr, nullptr);
    std::vector<char> buf(1 << 20);
    qint64 total = 0;
    while (total < bytes) {
      const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
      if (n <= 0) break;
      total += n;
    }
    close(fd);
  });
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // send may take fewer bytes than asked, so the loop advances by the count actually sent and
  // resends from the same 1 MiB filler block.
  for (qint64 sent = 0; sent < bytes;) {
    const ssize_t n = send(fd, block.data(), std::min<qint64>(block.size(), bytes - sent), 0);
    if (n <= 0) break;
    sent += n;
  }
  // Waiting for the reader makes the time cover delivery, not just handing bytes to the send
  // buffer.
  reader.wait();
  const double s = std::chrono::duration<double>(Steady::now() - start).count();
  close(fd);
  close(server);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  StandinMesh mesh;
  if (!mesh.ok()) return 1;
  const int64_t from = mesh.upNode(), to = mesh.upNode();
  QTemporaryDir source, target;
  constexpr int kMemos = 10000, kFiles = 200;
  // 200 files of 1,000,000 bytes make the 200 MB of media, and only the first kFiles memos get a
  // picture.
  constexpr qint64 kFileBytes = 1000 * 1000;
  SyncSnapshot sender{source.path(), {}, {}, {}, {}, {}};
  qint64 wireBytes = 0;
  QDir().mkpath(source.filePath("memo_images"));
  const QByteArray picture(kFileBytes, 'p');
  for (int i = 0; i < kMemos; ++i) {
    // Zero-padded ids keep the order of i. For example, i = 42 gives "memo-00042".
    QJsonObject m{{"id", QString("memo-%1").arg(i, 5, 10, QChar('0'))},
                  {"date", "2024-05-01T00:00:00.000"},
                  {"timestamp", "2024-05-01T09:00:00.000"},
                  {"content", QString("memo number %1 with some text in it").arg(i)},
                  {"createdAt", "2024-05-01T09:00:00.000"},
                  {"updatedAt", QJsonValue()}};
    if (i < kFiles) {
      const QString path = QString("memo_images/%1_p.png").arg(i);
      QFile f(source.filePath(path));
      f.open(QIODevice::WriteOnly);
      f.write(picture);
      m.insert("imagePaths", QJsonArray{path});
      wireBytes += kFileBytes;
    }
    // wireBytes adds each memo's compact JSON size to the file bytes, so the raw copy moves about
    // the same payload as the sync, without its framing.
    wireBytes += QJsonDocument(m).toJson(QJsonDocument::Compact).size();
    sender.memos.append(m);
  }

  auto peers = std::make_shared<SyncPeerAllowList>();
  // The listener admits only the client node's address.
  peers->set({mesh.addressOf(from)});
  int64_t handle = 0;
  int stored = 0, files = 0;
  Steady::time_point firstMemoAt;
  bool done = false;
  QObject context;
  SyncListenerWorker listener({StandinMesh::libraryPath(), to, SyncSnapshot{target.path(), {}, {}, {}, {}, {}}, "b", "B", peers});
  // The posted maps drive the bench. The handle shows the listener is up and is closed later. The
  // first storeMemo marks the end of the digest phase. Each stored file's temp copy is deleted at
  // once so 200 MB does not pile up on disk. Completion or an error ends the wait.
  QObject::connect(&listener, &SyncWorker::posted, &context, [&](const QVariantMap& m) {
    const QString type = m.value("type").toString();
    if (type == "listenerHandle") handle = m.value("lnHandle").toLongLong();
    if (type == "storeMemo" && ++stored == 1) firstMemoAt = Steady::now();
    if (type == "storeFile") ++files, QFile::remove(m.value("tempPath").toString());
    if (type == "syncCompleted" || type == "error") done = true;
  });
  listener.start();
  QTest::qWaitFor([&] { return handle > 0; }, 5000);

  // The raw copy runs before the peak reset, so its buffers do not count toward the sync's peak.
  const double raw = rawCopySeconds(wireBytes);
  resetPeakRss();
  const long rssBefore = peakRssKiB();
  const auto start = Steady::now();
  SyncClientWorker client({StandinMesh::libraryPath(), from, mesh.addressOf(to), sender});
  client.start();
  // Waits up to 10 minutes. The time is taken when the listener reports completion or an error,
  // before the client thread is joined.
  QTest::qWaitFor([&] { return done; }, 600000);
  const double synced = std::chrono::duration<double>(Steady::now() - start).count();
  client.wait();
  const long peak = peakRssKiB();
  // Closing the listener handle is what lets the listener worker finish, so the wait below
  // returns.
  mesh.bridge().tsCloseListener(handle);
  listener.wait();

  std::printf("memos stored %d of %d, files %d of %d\n", stored, kMemos, files, kFiles);
  std::printf("first sync            %7.2f s (%.0f MB on the wire)\n", synced, wireBytes / 1e6);
  std::printf("  of which digests     %7.2f s (until the first memo arrived)\n",
              std::chrono::duration<double>(firstMemoAt - start).count());
  std::printf("raw loopback TCP copy %7.2f s\n", raw);
  // Raw time over sync time. For example, raw 0.4 s and sync 0.8 s gives 0.5, which just meets the
  // goal.
  std::printf("throughput ratio      %7.2f (goal >= 0.5)\n", raw / synced);
  std::printf("peak RSS during sync  %7.1f MiB (at start %.1f MiB; largest file %.1f MiB)\n", peak / 1024.0, rssBefore / 1024.0,
              kFileBytes / 1048576.0);
  mesh.bridge().tsClose(from);
  mesh.bridge().tsClose(to);
  return 0;
}
