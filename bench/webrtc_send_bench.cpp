// Sending a video to the test web page in headless Chromium over a real data channel, against
// the pacing ceiling of the protocol (one 64 KiB piece per 5 ms per receiver, 12.5 MiB/s), with
// the app's peak memory for a 20 MB and a 100 MB file in the same run (memory should not grow
// with the file). Needs the network namespace of the page tests:
//   tests/support/web_peer/with_private_network.sh build/bench/webrtc_send_bench
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>
#include <chrono>
#include <cstdio>

#include "core/server/api_config.h"
#include "core/store/path_service.h"
#include "core/webrtc/webrtc_service.h"
#include "support/app_server/signed_in_user.h"
#include "support/web_peer/browser_page.h"

namespace {

using Steady = std::chrono::steady_clock;

// The process's resident high-water mark and current size, in KiB.
long statusKb(const char* field) {
  // Finds the line that starts with field, such as "VmRSS:", and parses the first word after it.
  // Returns -1 if the file cannot be read or has no such line.
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
  }
  return -1;
}

// Writes size bytes of pseudo-random data to base/videos/name in 1 MiB blocks, cutting the last
// block to what remains. Returns the path relative to base, which is the form the memo stores.
QString writeVideo(const QString& base, const QString& name, qint64 size) {
  QDir().mkpath(base + QStringLiteral("/videos"));
  QFile f(base + QStringLiteral("/videos/") + name);
  f.open(QIODevice::WriteOnly);
  QByteArray block(1 << 20, Qt::Uninitialized);
  // The fixed seed makes each run write the same bytes.
  QRandomGenerator gen(11);
  for (qint64 done = 0; done < size; done += block.size()) {
    gen.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
    f.write(block.constData(), std::min<qint64>(block.size(), size - done));
  }
  return QStringLiteral("videos/") + name;
}

// The outcome of one send: wall time, whether the page got the whole file, and resident size in
// KiB before the send and at its highest sample.
struct Run {
  double seconds = 0;
  bool delivered = false;
  long rssBeforeKb = 0;
  long peakDuringKb = 0;
};

Run sendOne(SignedInUser& user, BrowserPage& page, const QString& id, qint64 size) {
  const QString stored = writeVideo(user.dataFolder(), id + QStringLiteral(".mp4"), size);
  const DateTime t = DateTime::local(2026, 3, 1, 9);
  const MemoPtr memo = Memo::create(id, QStringLiteral("bench"), DateTime::local(2026, 3, 1), t, t, {.videoPaths = {stored}});
  Run run;
  run.rssBeforeKb = statusKb("VmRSS:");
  const auto start = Steady::now();
  QFuture<bool> sent = WebRTCService::sendMemo(*memo);
  long peak = run.rssBeforeKb;
  QJsonObject file;
  const auto deadline = start + std::chrono::seconds(120);
  while (Steady::now() < deadline) {
    QTest::qWait(20);
    // Peak memory is sampled every 20 ms, so shorter spikes between samples are not seen.
    peak = std::max(peak, statusKb("VmRSS:"));
    file = page.waitFor([&id](const QJsonObject& e) { return e["event"] == "file" && e["memoId"] == id; }, 0);
    // The loop ends only when the page has reported this memo's file and the send future has
    // finished, or after 120 s.
    if (!file.isEmpty() && sent.isFinished()) break;
  }
  run.seconds = std::chrono::duration<double>(Steady::now() - start).count();
  // Delivery counts only if the page reports exactly the file's size.
  run.delivered = !file.isEmpty() && file["size"].toInteger() == size;
  run.peakDuringKb = peak;
  // Each video is deleted after its run, so the 100 MiB file does not stay in the data folder.
  QFile::remove(user.dataFolder() + QLatin1Char('/') + stored);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  SignedInUser user;
  if (!user.setUp()) return 1;
  ApiConfig::setStunServers({QStringLiteral("stun:10.77.0.1:3478"), QStringLiteral("stun:10.77.0.2:3478")});
  WebRTCService::connect();
  BrowserPage page;
  if (!page.start()) {
    std::fprintf(stderr, "the page did not start (run inside with_private_network.sh): %s\n", qPrintable(page.errors()));
    return 1;
  }
  page.command(QJsonObject{{"cmd", "start"}, {"signalingUrl", ApiConfig::signalingWsUrl()}, {"token", user.pageToken()}});
  // Waits up to 60 s for the page to report a verified channel before anything is sent.
  if (page.waitFor([](const QJsonObject& e) { return e["event"] == "verified" && e["action"] == "response"; }, 60000).isEmpty()) {
    std::fprintf(stderr, "no verified channel to the page\n");
    return 1;
  }
  // 65,536 bytes per 0.005 s is 13,107,200 bytes/s, and dividing by 1,048,576 gives 12.5 MiB/s.
  const double ceilingMiBs = 65536.0 / 0.005 / (1 << 20);
  std::printf("pacing ceiling: %.2f MiB/s per receiver\n", ceilingMiBs);
  for (const qint64 mib : {20, 100}) {
    // mib << 20 turns MiB into bytes. For example, 20 << 20 = 20,971,520.
    const Run r = sendOne(user, page, QStringLiteral("bench-%1").arg(mib), mib << 20);
    // An undelivered file counts as rate 0, so it cannot show a throughput.
    const double rate = r.delivered ? double(mib) / r.seconds : 0;
    std::printf("%3lld MiB: %s in %.2f s = %.2f MiB/s (%.0f%% of the ceiling); app RSS %ld MiB before, %ld MiB peak (+%ld MiB)\n",
                static_cast<long long>(mib), r.delivered ? "delivered" : "NOT delivered", r.seconds, rate,
                100.0 * rate / ceilingMiBs, r.rssBeforeKb / 1024, r.peakDuringKb / 1024, (r.peakDuringKb - r.rssBeforeKb) / 1024);
  }
  WebRTCService::disconnect();
  return 0;
}
