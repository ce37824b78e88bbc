// Changing the password over 5,000 memos with 3 secured segments each, the way the settings page
// runs it: how long the whole change takes and the longest the event loop waits between two turns
// meanwhile (goal: no gap over 50 ms, so the window keeps drawing and taking input).
//
// Printed beside it, measured in the same run on the same store: re-encrypting every segment on
// the calling thread and writing every memo in one loop, which is how long the event loop would
// stall if the change did its work in one step.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "event_loop_gap.h"
#include "boxwell/box/boxwell.h"
#include "core/security/security_service.h"
#include "core/store/boxwell_service.h"
#include "support/memory_secure_store.h"

namespace {

template <typename T>
void wait(const QFuture<T>& f) {
  while (!f.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  constexpr int kMemos = 5000;
  constexpr int kSegments = 3;
  QTemporaryDir dir;
  MemorySecureStore::install();
  wait(BoxwellService::initInFolder(dir.path()));
  wait(SecurityService::init());
  wait(SecurityService::setupPassword(QStringLiteral("first password")));

  auto& box = boxwell::Boxwell::instance().box<Memo>("memos");
  std::vector<std::pair<boxwell::Key, std::shared_ptr<Memo>>> batch;
  const DateTime t = DateTime::local(2025, 1, 1, 9);
  for (int i = 0; i < kMemos; ++i) {
    QStringList segments;
    for (int s = 0; s < kSegments; ++s) segments << SecurityService::encryptText(QStringLiteral("secret %1-%2").arg(i).arg(s));
    auto m = Memo::create(QStringLiteral("memo-%1").arg(i, 5, 10, QChar('0')),
                          QStringLiteral("a {{SECURED:0}} b {{SECURED:1}} c {{SECURED:2}}"), t, t, t,
                          {.updatedAt = t, .encryptedSegments = segments});
    batch.emplace_back(m->id.toStdString(), m);
    if (batch.size() == 1000) {
      box.putAll(batch);
      batch.clear();
    }
  }

  // The change, with a timer asking for a turn of the event loop every millisecond.
  EventLoopGap gap;
  QElapsedTimer total;
  total.start();
  gap.start();
  QFuture<bool> change = SecurityService::changePassword(QStringLiteral("first password"), QStringLiteral("second"));
  wait(change);
  gap.stop();
  const qint64 changeMs = total.elapsed();
  if (!change.result()) {
    std::printf("the change was refused\n");
    return 1;
  }

  // The same work in one step on this thread.
  const QList<MemoPtr> memos = BoxwellService::getAllMemos();
  QElapsedTimer step;
  step.start();
  int opened = 0;
  for (const MemoPtr& m : memos) {
    for (const QString& seg : m->encryptedSegments) {
      if (!SecurityService::decryptText(seg).isEmpty()) ++opened;
      SecurityService::encryptText(QStringLiteral("x"));
    }
  }
  const qint64 cryptoMs = step.restart();
  for (const MemoPtr& m : memos) BoxwellService::updateMemo(m);
  const qint64 writeMs = step.elapsed();

  std::printf("changePassword, %d memos x %d segments: %lld ms in all (both key derivations included)\n", kMemos,
              kSegments, static_cast<long long>(changeMs));
  std::printf("longest gap between event-loop turns meanwhile: %lld ms (goal: at most 50 ms)\n",
              static_cast<long long>(gap.longestMs()));
  std::printf("reference, one step on the UI thread: open and seal %d segments %lld ms + write %d memos %lld ms\n",
              opened, static_cast<long long>(cryptoMs), kMemos, static_cast<long long>(writeMs));
  std::printf("longest gap / one-step stall: %.2f\n",
              double(gap.longestMs()) / double(std::max<qint64>(1, cryptoMs + writeMs)));
  return 0;
}
