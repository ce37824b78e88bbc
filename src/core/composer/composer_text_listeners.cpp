#include "core/composer/composer_text_listeners.h"

#include <QRegularExpression>
#include <QScopedValueRollback>
#include <algorithm>
#include <utility>

#include "core/composer/secure_text_editing_controller.h"
#include "core/store/boxwell_service.h"
#include "core/links/link_preview_service.h"
#include "core/security/sensitive/sensitive_detector.h"
#include "core/text/ecma_text.h"
#include "core/text/memo_text_patterns.h"

namespace {

struct ArrowRule {
  const char16_t* pair;
  char16_t arrow;
};
constexpr ArrowRule kArrows[] = {{u"->", u'\u2192'}, {u"=>", u'\u21D2'}, {u"<-", u'\u2190'}};

QList<TextRange> sortedByStart(QList<TextRange> ranges) {
  std::stable_sort(ranges.begin(), ranges.end(), [](const TextRange& a, const TextRange& b) { return a.start < b.start; });
  return ranges;
}

// Walks matches in text order against ranges sorted by start: does [s, e) overlap any of them?
// Ranges that end before a match are passed once, so a whole scan is linear.
class SecuredCursor {
 public:
  explicit SecuredCursor(const QList<TextRange>& sorted) : ranges_(sorted) {}

  bool overlaps(qsizetype s, qsizetype e) {
    while (i_ < ranges_.size() && ranges_.at(i_).end <= s) ++i_;
    for (qsizetype j = i_; j < ranges_.size() && ranges_.at(j).start < e; ++j) {
      if (ranges_.at(j).end > s) return true;
    }
    return false;
  }

 private:
  const QList<TextRange>& ranges_;
  qsizetype i_ = 0;
};

// Stretches deleted from a text, sorted and disjoint; maps offsets of the old text to the new one.
class Deletions {
 public:
  void add(qsizetype start, qsizetype end) {
    if (start < end) spans_.append(TextRange(start, end));
  }

  QString apply(const QString& text) const {
    QString out;
    out.reserve(text.size());
    qsizetype c = 0;
    for (const TextRange& d : spans_) {
      out += QStringView(text).mid(c, d.start - c);
      c = d.end;
    }
    out += QStringView(text).mid(c);
    return out;
  }

  // An offset inside a deleted stretch lands where the stretch was.
  qsizetype map(qsizetype x) const {
    qsizetype removed = 0;
    for (const TextRange& d : spans_) {
      if (d.start >= x) break;
      removed += std::min(x, d.end) - d.start;
    }
    return x - removed;
  }

  // Maps each range; ranges whose text was deleted completely are dropped.
  QList<TextRange> map(const QList<TextRange>& ranges) const {
    QList<TextRange> out;
    out.reserve(ranges.size());
    for (const TextRange& r : ranges) {
      const TextRange m(map(r.start), map(r.end));
      if (m.start < m.end) out.append(m);
    }
    return out;
  }

 private:
  QList<TextRange> spans_;
};

QList<TextRange> clampedTo(const QList<TextRange>& ranges, qsizetype length) {
  QList<TextRange> out;
  out.reserve(ranges.size());
  for (const TextRange& r : ranges) {
    const qsizetype s = std::clamp<qsizetype>(std::min(r.start, r.end), 0, length);
    const qsizetype e = std::clamp<qsizetype>(std::max(r.start, r.end), 0, length);
    if (s < e) out.append(TextRange(s, e));
  }
  return out;
}

}  // namespace

ComposerTextListeners::ComposerTextListeners(SecureTextEditingController* controller, QObject* parent)
    : QObject(parent),
      controller_(controller),
      categories_(&ComposerTextListeners::enabledCategoriesFromSettings),
      previewStarter_([](const QString& url) { LinkPreviewService::fetchPreview(url); }) {
  connect(controller_, &SecureTextEditingController::changed, this, &ComposerTextListeners::onControllerChanged);
}

void ComposerTextListeners::setLinkCardUrls(const QStringList& urls) {
  if (urls == linkCardUrls_) return;
  linkCardUrls_ = urls;
  emit linkCardUrlsChanged();
  detectUrls();
}

void ComposerTextListeners::clearState() {
  const bool chips = !urlChips_.isEmpty();
  const bool cards = !linkCardUrls_.isEmpty();
  const bool unsecured = !unsecuredTexts_.isEmpty();
  urlChips_.clear();
  linkCardUrls_.clear();
  unsecuredTexts_.clear();
  lastSecureKey_.reset();
  if (chips) emit urlChipsChanged();
  if (cards) emit linkCardUrlsChanged();
  if (unsecured) emit unsecuredTextsChanged();
}

void ComposerTextListeners::dismissUrlChip(const QString& url) {
  if (urlChips_.removeAll(url) > 0) emit urlChipsChanged();
}

bool ComposerTextListeners::convertUrlToLinkCard(const QString& url) {
  if (!controller_ || !urlChips_.contains(url)) return false;
  const std::optional<LinkCardEdit> edit = removeUrlForLinkCard(controller_->text(), controller_->securedRanges(), url);
  if (!edit) return false;

  linkCardUrls_.append(url);
  urlChips_.removeAll(url);
  {
    // The listeners see the finished edit only: text, caret and mapped ranges in place.
    const QScopedValueRollback pause(paused_, true);
    const qsizetype end = edit->text.size();
    controller_->setValue(TextEditingValue{edit->text, TextRange(end, end), TextRange(-1, -1)});
    if (controller_->securedRanges() != edit->securedRanges) {
      controller_->clearSecuredRanges();
      controller_->markSecuredAll(edit->securedRanges);
    }
  }
  emit linkCardUrlsChanged();
  emit urlChipsChanged();
  runListeners();
  if (previewStarter_) previewStarter_(url);
  return true;
}

bool ComposerTextListeners::removeLinkCard(qsizetype index) {
  if (index < 0 || index >= linkCardUrls_.size()) return false;
  linkCardUrls_.removeAt(index);
  emit linkCardUrlsChanged();
  return true;
}

void ComposerTextListeners::secureSelection(TextRange selection) {
  if (controller_) controller_->markSecured(selection);
}

bool ComposerTextListeners::unsecureAt(qsizetype caret) {
  if (!controller_) return false;
  const QList<TextRange>& ranges = controller_->securedRanges();
  for (qsizetype i = 0; i < ranges.size(); ++i) {
    const TextRange r = ranges.at(i);
    if (r.start <= caret && caret < r.end) {
      unsecuredTexts_.insert(controller_->text().mid(r.start, r.end - r.start));
      emit unsecuredTextsChanged();
      controller_->removeSecured(i);
      return true;
    }
  }
  return false;
}

void ComposerTextListeners::runListeners() { onControllerChanged(); }

void ComposerTextListeners::setEnabledCategoriesProvider(CategoriesProvider provider) {
  categories_ = std::move(provider);
  lastSecureKey_.reset();
}

void ComposerTextListeners::setPreviewStarter(PreviewStarter starter) { previewStarter_ = std::move(starter); }

SensitiveCategorySet ComposerTextListeners::enabledCategoriesFromSettings() {
  SensitiveCategorySet out;
  for (SensitiveCategory c : SensitiveCategories::all()) {
    if (BoxwellService::getSensitiveDetection(SensitiveCategories::name(c))) out.insert(c);
  }
  return out;
}

// The composer finds web addresses exactly as a card links them.
const QRegularExpression& ComposerTextListeners::urlPattern() { return MemoTextPatterns::url(); }

QStringList ComposerTextListeners::findUrlChips(const QString& text, const QList<TextRange>& secured,
                                                const QStringList& linkCardUrls) {
  QStringList out;
  if (!text.contains(QLatin1String("://"))) return out;
  const QList<TextRange> sorted = sortedByStart(secured);
  SecuredCursor cursor(sorted);
  QSet<QString> seen;
  auto it = urlPattern().globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    if (cursor.overlaps(m.capturedStart(), m.capturedEnd())) continue;
    QString url = m.captured();
    if (linkCardUrls.contains(url) || seen.contains(url)) continue;
    seen.insert(url);
    out.append(std::move(url));
  }
  return out;
}

QList<TextRange> ComposerTextListeners::rangesToSecure(const QString& text, const SensitiveCategorySet& enabled,
                                                       const QList<TextRange>& secured,
                                                       const QSet<QString>& unsecured) {
  QList<TextRange> out;
  if (enabled.isEmpty() || EcmaText::trim(text).isEmpty()) return out;
  // Matches are found in the whole text, not only outside the secured ranges: while a number is
  // typed, a shorter match of another category (a bank account inside a card number) is secured
  // first, and the full match that overlaps it must still widen that range, or the rest of the
  // number would be stored in plain text. A match already inside one secured range adds nothing.
  for (const SensitiveMatch& m : SensitiveDetector::detect(text, enabled)) {
    if (unsecured.contains(m.text)) continue;
    const bool covered = std::any_of(secured.begin(), secured.end(), [&](const TextRange& r) {
      return r.start <= m.range.start && m.range.end <= r.end;
    });
    if (!covered) out.append(m.range);
  }
  return out;
}

std::optional<TextEditingValue> ComposerTextListeners::replaceArrow(const TextEditingValue& value) {
  const qsizetype c = value.selection.start;
  if (c != value.selection.end || c < 2 || c > value.text.size()) return std::nullopt;
  const QStringView pair = QStringView(value.text).mid(c - 2, 2);
  const ArrowRule* rule = nullptr;
  for (const ArrowRule& r : kArrows) {
    if (pair == QStringView(r.pair)) rule = &r;
  }
  if (rule == nullptr) return std::nullopt;

  // Inside a URL (from its "://" to the caret no blank) arrows stay as typed.
  const QStringView before = QStringView(value.text).left(c);
  const qsizetype scheme = before.lastIndexOf(QLatin1String("://"));
  if (scheme >= 0 && !before.mid(scheme).contains(QLatin1Char(' '))) return std::nullopt;

  TextEditingValue next;
  next.text = value.text.left(c - 2) + QChar(rule->arrow) + value.text.mid(c);
  next.selection = TextRange(c - 1, c - 1);
  return next;
}

std::optional<ComposerTextListeners::LinkCardEdit> ComposerTextListeners::removeUrlForLinkCard(
    const QString& text, const QList<TextRange>& secured, const QString& url) {
  if (url.isEmpty()) return std::nullopt;
  const QList<TextRange> sorted = clampedTo(sortedByStart(secured), text.size());

  // The occurrence to remove is the first whole URL of the text that equals `url` and lies
  // outside secured text: a bare substring search would cut a longer URL that starts the same,
  // or remove secured text.
  qsizetype at = -1;
  {
    SecuredCursor cursor(sorted);
    auto it = urlPattern().globalMatch(text);
    while (it.hasNext()) {
      const QRegularExpressionMatch m = it.next();
      if (cursor.overlaps(m.capturedStart(), m.capturedEnd())) continue;
      if (m.capturedLength() == url.size() && QStringView(text).mid(m.capturedStart(), url.size()) == url) {
        at = m.capturedStart();
        break;
      }
    }
  }
  if (at < 0) return std::nullopt;

  // 1. The URL leaves the text.
  Deletions removal;
  removal.add(at, at + url.size());
  QString next = removal.apply(text);
  QList<TextRange> ranges = removal.map(sorted);

  // 2. Every run of two or more line breaks becomes one.
  Deletions runs;
  for (qsizetype i = 0; i < next.size();) {
    if (next.at(i) != QLatin1Char('\n')) {
      ++i;
      continue;
    }
    qsizetype j = i + 1;
    while (j < next.size() && next.at(j) == QLatin1Char('\n')) ++j;
    runs.add(i + 1, j);
    i = j;
  }
  next = runs.apply(next);
  ranges = runs.map(ranges);

  // 3. White space leaves both ends.
  qsizetype lead = 0;
  while (lead < next.size() && EcmaText::isSpace(next.at(lead))) ++lead;
  qsizetype tail = next.size();
  while (tail > lead && EcmaText::isSpace(next.at(tail - 1))) --tail;
  Deletions trim;
  trim.add(0, lead);
  trim.add(tail, next.size());
  next = trim.apply(next);
  ranges = trim.map(ranges);

  return LinkCardEdit{std::move(next), std::move(ranges)};
}

void ComposerTextListeners::onControllerChanged() {
  if (!controller_ || paused_) return;
  if (running_) {
    // A listener's own change: the loop below runs the listeners again on the new value.
    again_ = true;
    return;
  }
  const QScopedValueRollback guard(running_, true);
  do {
    again_ = false;
    detectUrls();
    if (again_ || !controller_) continue;
    detectSensitiveInfo();
    if (again_ || !controller_) continue;
    autoReplaceArrows();
  } while (again_ && controller_);
}

void ComposerTextListeners::detectUrls() {
  if (!controller_) return;
  // Caret moves notify too; the scan runs again only when the text, the ranges or the link
  // cards changed (a dismissed chip still comes back, from the kept result).
  UrlKey key{controller_->text(), controller_->securedRanges(), linkCardUrls_};
  if (!lastUrlKey_ || !(*lastUrlKey_ == key)) {
    lastUrls_ = findUrlChips(key.text, key.ranges, key.linkCards);
    lastUrlKey_ = std::move(key);
  }
  const QStringList& found = lastUrls_;
  if (found.size() == urlChips_.size() &&
      std::all_of(found.begin(), found.end(), [this](const QString& u) { return urlChips_.contains(u); })) {
    return;
  }
  urlChips_ = found;
  emit urlChipsChanged();
}

void ComposerTextListeners::detectSensitiveInfo() {
  if (!controller_) return;
  const SensitiveCategorySet enabled = categories_ ? categories_() : SensitiveCategorySet{};
  // Caret moves and redraws notify too; the same text, ranges, categories and exceptions give
  // the same (already applied) result, so the scan runs only when one of them changed.
  SecureKey key{controller_->text(), controller_->securedRanges(), enabled, unsecuredTexts_};
  if (lastSecureKey_ && *lastSecureKey_ == key) return;
  // Automatic ranges follow the detector, so that typing ends in the ranges pasting gives: a part
  // secured while a number was still being typed (a bank account that becomes a phone number, a
  // national id that a further digit spoils) is released when the finished text no longer wants
  // it, and widened when a longer match does. Ranges the user marked are left as they are.
  // (`wanted` are the matches outside the user's ranges.)
  QList<TextRange> manual;
  QList<TextRange> automatic;
  for (qsizetype i = 0; i < key.ranges.size(); ++i) {
    (controller_->isAutomatic(i) ? automatic : manual).append(key.ranges.at(i));
  }
  const QList<TextRange> wanted = rangesToSecure(key.text, enabled, manual, unsecuredTexts_);
  QList<TextRange> release;
  for (const TextRange& r : automatic) {
    // A text the user un-secured elsewhere is left alone here too (neither added nor released).
    if (wanted.contains(r) || unsecuredTexts_.contains(key.text.mid(r.start, r.length()))) continue;
    release.append(r);
  }
  QList<TextRange> marks;
  for (const TextRange& r : wanted) {
    if (!automatic.contains(r)) marks.append(r);
  }
  lastSecureKey_ = std::move(key);
  if (!release.isEmpty() || !marks.isEmpty()) controller_->updateAutomatic(release, marks);
}

void ComposerTextListeners::autoReplaceArrows() {
  if (!controller_) return;
  const std::optional<TextEditingValue> next = replaceArrow(controller_->value());
  if (next) controller_->setValue(*next);
}
