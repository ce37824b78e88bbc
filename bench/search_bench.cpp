// Search over 50k memos of 300 characters: one query should take under 30 ms on the UI thread.
//
// Measured: the first search of a page (the index folds every memo's shown text), then warm
// queries (the index re-checks every memo against the store's list and scans the folded texts)
// for a rare word, a common letter pair and a text found nowhere. Printed beside each: the search
// done by its definition on every query (shown text and lower case of every memo, then contains),
// as the reference, with the ratio. The results of both are compared.
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <chrono>
#include <cstdio>

#include "core/memos/memo.h"
#include "core/search/memo_search.h"
#include "core/search/memo_search_index.h"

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
  const QList<MemoPtr> memos = makeMemos(kMemos, kLength);

  MemoSearchIndex index;
  auto t0 = Clock::now();
  index.sync(memos);
  const double cold = msSince(t0);
  std::printf("first search of a page: index of %d memos built in %.1f ms\n", kMemos, cold);

  std::printf("%-12s %8s %12s %14s %7s\n", "query", "matches", "index ms", "definition ms", "ratio");
  bool ok = true;
  for (const char* query : {"zebrafish", "co", "nowhere at all", "회의"}) {
    const QString q = QString::fromUtf8(query);
    constexpr int kRuns = 10;
    QList<MemoPtr> found;
    t0 = Clock::now();
    for (int i = 0; i < kRuns; ++i) {
      index.sync(memos);
      found = index.find(q);
    }
    const double warm = msSince(t0) / kRuns;
    t0 = Clock::now();
    const QList<MemoPtr> reference = byDefinition(memos, q);
    const double def = msSince(t0);
    if (found.size() != reference.size()) ok = false;
    std::printf("%-12s %8lld %12.2f %14.2f %6.1fx\n", query, static_cast<long long>(found.size()), warm, def,
                def / std::max(warm, 1e-6));
  }
  std::printf("goal: under 30 ms per query; results %s the definition\n", ok ? "match" : "DIFFER FROM");
  return ok ? 0 : 1;
}
