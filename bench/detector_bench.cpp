// Sensitive-data detection over composer-sized and large texts (the composer runs it on every
// keystroke; goal: under 5 ms per 100 KB), beside one plain pass over the same text.
#include <QString>
#include <chrono>
#include <cstdio>

#include "core/security/sensitive/sensitive_detector.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double bestMs(int reps, F&& f) {
  double best = 1e300;
  for (int i = 0; i < reps; ++i) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return best;
}

// Memo-like text: words, digits, dates, a hashtag, and now and then something sensitive.
QString makeText(qsizetype size) {
  const QString pieces[] = {
      "Meeting notes for the project, 2025-03-05 at 10:30. ",
      "Call 010-1234-5678 after lunch. ",
      "Order 4411 shipped; tracking 88231-22 ",
      "card 1234 5678 9012 3456 expires 09/27. ",
      "mail someone@example.com #todo ",
      "account 110-234-567890 for rent. ",
      QString::fromUtf8("\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEB\xA9\x94\xEB\xAA\xA8 \xF0\x9F\x98\x80 "),
      "id 900101-1234567 on file. ",
      "Plain words without any numbers at all, just text that goes on. ",
  };
  QString out;
  out.reserve(size + 100);
  for (int i = 0; out.size() < size; ++i) out += pieces[(i * 7) % 9];
  out.truncate(size);
  return out;
}

}  // namespace

int main() {
  const SensitiveCategorySet defaults{SensitiveCategory::nationalId, SensitiveCategory::cardNumber,
                                      SensitiveCategory::bankAccount};
  const auto& all = SensitiveCategories::all();
  const SensitiveCategorySet every(all.begin(), all.end());

  for (const qsizetype size : {qsizetype(100 * 1024), qsizetype(1024 * 1024)}) {
    const QString text = makeText(size / 2);  // QString size counts UTF-16 units: size bytes of text
    qsizetype found = 0;
    const double dflt = bestMs(5, [&] { found = SensitiveDetector::detect(text, defaults).size(); });
    const double allMs = bestMs(5, [&] { (void)SensitiveDetector::detect(text, every); });
    volatile qsizetype digits = 0;
    const double pass = bestMs(5, [&] {
      qsizetype n = 0;
      for (QChar c : text) n += c.unicode() >= '0' && c.unicode() <= '9';
      digits = n;
    });
    std::printf("%lld KB (UTF-16): default categories %.2f ms (%lld matches), all five %.2f ms, "
                "plain digit pass %.3f ms, ratio %.1f; per 100 KB %.2f ms\n",
                static_cast<long long>(size / 1024), dflt, static_cast<long long>(found), allMs, pass, allMs / pass,
                allMs * (100.0 * 1024) / size);
  }
  return 0;
}
