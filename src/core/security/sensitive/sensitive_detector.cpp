#include "core/security/sensitive/sensitive_detector.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <vector>

#include "core/text/ecma_text.h"

namespace {

constexpr int kCategoryCount = 5;

// The patterns were written for an ECMAScript engine: \d is ASCII only and \s is the ECMAScript
// white-space class, so both are spelled out rather than left to PCRE2's meanings.
QString buildSource(SensitiveCategory c) {
  const QString d = EcmaText::digit();
  const QString sp = QLatin1String(EcmaText::kSpaceClass);
  const QString notDigitBefore = QStringLiteral("(?<!") + d + QStringLiteral(")");
  const QString notDigitAfter = QStringLiteral("(?!") + d + QStringLiteral(")");
  const QString cardSep = QStringLiteral("[-") + sp + QStringLiteral("]");
  const QString phoneSep = QStringLiteral("[-.") + sp + QStringLiteral("]");
  switch (c) {
    case SensitiveCategory::nationalId:
      return notDigitBefore + d + "{6}-[1-4]" + d + "{6}" + notDigitAfter;
    case SensitiveCategory::cardNumber:
      return notDigitBefore + d + "{4}" + cardSep + d + "{4}" + cardSep + d + "{4}" + cardSep + d + "{4}" +
             notDigitAfter;
    case SensitiveCategory::phone:
      return notDigitBefore + "(?:010" + phoneSep + "?" + d + "{4}" + phoneSep + "?" + d + "{4}|0(?:2" + phoneSep +
             "?" + d + "{3,4}|[3-6]" + d + phoneSep + "?" + d + "{3,4})" + phoneSep + "?" + d + "{4})" +
             notDigitAfter;
    case SensitiveCategory::bankAccount:
      return notDigitBefore + d + "{2,6}-" + d + "{2,6}-" + d + "{2,6}(?:-" + d + "{1,4})?" + notDigitAfter;
    case SensitiveCategory::email:
      return QStringLiteral("[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}");
  }
  return {};
}

const std::array<QRegularExpression, kCategoryCount>& patterns() {
  static const std::array<QRegularExpression, kCategoryCount> compiled = [] {
    std::array<QRegularExpression, kCategoryCount> out;
    for (SensitiveCategory c : SensitiveCategories::all()) {
      QRegularExpression re(buildSource(c));
      re.optimize();
      out[static_cast<size_t>(SensitiveCategories::priority(c))] = std::move(re);
    }
    return out;
  }();
  return compiled;
}

// Answers "does [s, e) overlap any excluded range" in O(log n): ranges sorted by start with the
// running maximum of their ends.
class ExclusionIndex {
 public:
  explicit ExclusionIndex(const QList<TextRange>& ranges) {
    sorted_.assign(ranges.begin(), ranges.end());
    std::sort(sorted_.begin(), sorted_.end(),
              [](const TextRange& a, const TextRange& b) { return a.start < b.start; });
    maxEnd_.reserve(sorted_.size());
    qsizetype m = std::numeric_limits<qsizetype>::min();
    for (const TextRange& r : sorted_) {
      m = std::max(m, r.end);
      maxEnd_.push_back(m);
    }
  }

  bool empty() const { return sorted_.empty(); }

  bool overlaps(const TextRange& r) const {
    // Candidates start before r ends; one of them overlaps when its end lies after r's start.
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), r.end,
                               [](const TextRange& x, qsizetype v) { return x.start < v; });
    const auto count = static_cast<size_t>(it - sorted_.begin());
    return count > 0 && maxEnd_[count - 1] > r.start;
  }

 private:
  std::vector<TextRange> sorted_;
  std::vector<qsizetype> maxEnd_;
};

}  // namespace

QString SensitiveDetector::patternSource(SensitiveCategory c) { return buildSource(c); }

QList<SensitiveMatch> SensitiveDetector::detect(const QString& text, const SensitiveCategorySet& enabled,
                                                const QList<TextRange>& excluded) {
  if (text.isEmpty() || enabled.isEmpty()) return {};

  // A category only ever loses to higher ones, so categories below the lowest enabled one cannot
  // change the result and need no scan.
  int lowest = 0;
  for (SensitiveCategory c : enabled) lowest = std::max(lowest, SensitiveCategories::priority(c));

  const ExclusionIndex exclusion(excluded);
  // Accepted matches by start. Matches are collected in order of priority, so an accepted match
  // always ranks the same or higher than a newcomer: any overlap discards the newcomer.
  std::map<qsizetype, SensitiveMatch> accepted;

  const auto& res = patterns();
  for (int p = 0; p <= lowest; ++p) {
    const auto category = static_cast<SensitiveCategory>(p);
    auto it = res[static_cast<size_t>(p)].globalMatch(text);
    while (it.hasNext()) {
      const QRegularExpressionMatch m = it.next();
      const TextRange r(m.capturedStart(), m.capturedEnd());
      if (!exclusion.empty() && exclusion.overlaps(r)) continue;
      auto next = accepted.lower_bound(r.start);
      if (next != accepted.end() && next->second.range.overlaps(r)) continue;
      if (next != accepted.begin() && std::prev(next)->second.range.overlaps(r)) continue;
      accepted.emplace(r.start, SensitiveMatch{category, r, m.captured()});
    }
  }

  QList<SensitiveMatch> out;
  for (auto& [start, match] : accepted) {
    if (enabled.contains(match.category)) out.append(std::move(match));
  }
  return out;
}
