// Search over 50k stored memos of 300 characters: a warm query should take under 20 ms on the UI
// thread.
//
// Each query is timed as the search page runs it: the store's list of memos (getAllMemos), the
// index brought up to date with it, then the scan. Measured: the first search of a page (the
// index folds every memo's shown text), then warm queries for a rare word, a common letter pair,
// a text found nowhere and a common Korean word. Printed beside each: the search
// done by its definition on every query (shown text and lower case of every memo, then contains),
// as the reference, with the ratio. The results of both are compared.
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "boxwell/box/boxwell.h"
#include "core/memos/memo.h"
#include "core/search/memo_search.h"
#include "core/search/memo_search_index.h"
#include "core/store/boxwell_service.h"
#include "support/memory_secure_store.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

QList<MemoPtr> makeMemos(int count, int length) {
  static const char* words[] = {"meeting", "Coffee", "project", "idea", "call", "buy", "milk", "Seoul",
                                "report", "draft", "walk", "book", "메모", "회의", "점심", "zebra"};
  QRandomGenerator rng(42);
  QList<MemoPtr> memos;
  memos.reserve(count);
  for (int i = 0; i < count; ++i) {
    QString text;
    while (text.size() < length) {
      text += QString::fromUtf8(words[rng.bounded(15)]);  // "zebra" never appears on its own
      text += rng.bounded(10) == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
      if (rng.bounded(200) == 0) text += QStringLiteral("{{SECURED:0}} ");
    }
    text.truncate(length);
    if (i % 5000 == 0) text.replace(0, 9, QStringLiteral("Zebrafish"));
    const DateTime day = DateTime::local(2020, 1, 1 + i % 1500);
    memos.append(Memo::create(QStringLiteral("m%1").arg(i, 6, 10, QLatin1Char('0')), text, day, day, day));
  }
  return memos;
}

QList<MemoPtr> byDefinition(const QList<MemoPtr>& memos, const QString& q) {
  QList<MemoPtr> out;
  const QString lq = q.toLower();
  for (const MemoPtr& m : memos)
    if (MemoSearch::shownText(m->content).toLower().contains(lq)) out.append(m);
  return out;
}

}  // namespace

int main() {
  constexpr int kMemos = 50'000;
  constexpr int kLength = 300;
  QTemporaryDir dir;
  MemorySecureStore::install();
  BoxwellService::initInFolder(dir.path());
  {
    std::vector<std::pair<boxwell::Key, std::shared_ptr<Memo>>> batch;
    for (const MemoPtr& m : makeMemos(kMemos, kLength)) batch.emplace_back(m->id.toStdString(), m);
    boxwell::Boxwell::instance().box<Memo>("memos").putAll(batch);
  }
  const QList<MemoPtr> memos = BoxwellService::getAllMemos();

  MemoSearchIndex index;
  auto t0 = Clock::now();
  index.sync(BoxwellService::getAllMemos());
  const double cold = msSince(t0);
  std::printf("first search of a page: index of %d memos built in %.1f ms\n", kMemos, cold);

  std::printf("%-12s %8s %12s %14s %7s   (fastest of 10 and of 3 runs)\n", "query", "matches", "index ms",
              "definition ms", "ratio");
  bool ok = true;
  for (const char* query : {"zebrafish", "co", "nowhere at all", "회의"}) {
    const QString q = QString::fromUtf8(query);
    constexpr int kRuns = 10;
    QList<MemoPtr> found;
    // The machine may be shared: the fastest of the runs is the one least disturbed, for both.
    double warm = 1e18;
    for (int i = 0; i < kRuns; ++i) {
      t0 = Clock::now();
      index.sync(BoxwellService::getAllMemos());
      found = index.find(q);
      warm = std::min(warm, msSince(t0));
    }
    QList<MemoPtr> reference;
    double def = 1e18;
    for (int i = 0; i < 3; ++i) {
      t0 = Clock::now();
      reference = byDefinition(memos, q);
      def = std::min(def, msSince(t0));
    }
    if (found.size() != reference.size()) ok = false;
    std::printf("%-12s %8lld %12.2f %14.2f %6.1fx\n", query, static_cast<long long>(found.size()), warm, def,
                def / std::max(warm, 1e-6));
  }
  std::printf("goal: under 20 ms per warm query; results %s the definition\n", ok ? "match" : "DIFFER FROM");
  BoxwellService::resetForTest();
  return ok ? 0 : 1;
}
