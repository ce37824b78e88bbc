/*
 * Shows a memo's text in a read-only text browser, with its links, hashtags and secured segments.
 * rebuild turns the source text into a document: plain pieces go through appendLinkSpans, which
 * styles URLs and hashtags and records them in actions_ behind numbered action links. Each secured
 * placeholder becomes either its revealed text, tagged with its segment index, or a chip object.
 * The inner Surface asks the view whether it takes each press: a tap on a chip authenticates and
 * decrypts that segment into the card, and a long press on revealed text copies it. Each
 * revealedChanged and theme change rebuilds the document.
 */
#include "ui/cards/memo_text_view.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QDebug>
#include <QDesktopServices>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

#include "ui/l10n/app_localizations.h"
#include "ui/search/search_screen.h"
#include "core/base/futures.h"
#include "core/platform/clipboard_service.h"
#include "core/security/security_service.h"
#include "core/text/memo_text_patterns.h"
#include "ui/kit/app_shell.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/delay_scheduler.h"
#include "ui/cards/memo_card_state.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/navigator.h"
#include "ui/cards/secured_chip_object.h"

namespace {

constexpr int kFontPx = 16;
// Char property that carries the segment index on revealed text runs, so hit tests can tell
// revealed text from ordinary text.
constexpr int kRevealedProperty = QTextFormat::UserProperty + 13;
// Links carry this scheme plus their index into actions_, e.g. index 3 for the fourth link or
// hashtag; anchorClicked ignores any other scheme.
const QString kActionScheme = QStringLiteral("tavio-action");
// Chip labels take the start of this text, padded with kFill when they are longer than it (see
// chipLabel).
const QString kMask = QString::fromUtf8("보안텍스트임");
const QChar kFill(0xAC00);  // "가"
const QColor kLinkBlue(0x21, 0x96, 0xF3);

// Process-wide override for opening URLs, set through setUrlOpener; while it is empty the desktop
// services open them.
std::function<bool(const QUrl&)>& urlOpener() {
  static std::function<bool(const QUrl&)> opener;
  return opener;
}

// The read-only text widget inside the view. It hands the presses it has no use for to the card.
class Surface final : public QTextBrowser {
 public:
  // The constructor of MemoTextView fills in all these callbacks, and they are called without
  // checks, so each must be set before events arrive.
  std::function<bool(const QPoint&)> takesPress;
  std::function<void(const QPoint&)> onPress;
  std::function<void(const QPoint&)> onRelease;
  std::function<void()> onMoveAway;
  std::function<bool(const QPoint&)> isChip;
  std::function<void(const QPoint&, const QPoint&)> onSelectionMenu;
  std::function<bool()> selectable;

  explicit Surface(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUndoRedoEnabled(false);
    document()->setDocumentMargin(0);
    document()->setUndoRedoEnabled(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    setContextMenuPolicy(Qt::DefaultContextMenu);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    // A press the view does not take is ignored so it propagates to the card, as with drags or
    // taps on plain secured text; pressTaken_ also decides how the following move and release are
    // routed.
    pressTaken_ = takesPress(e->position().toPoint());
    if (!pressTaken_) {
      e->ignore();
      return;
    }
    if (e->button() == Qt::LeftButton) {
      pressPos_ = e->position().toPoint();
      onPress(pressPos_);
    }
    QTextBrowser::mousePressEvent(e);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // A press this text did not take (a drag of the card) keeps going to the card.
    if ((e->buttons() & Qt::LeftButton) && !pressTaken_) {
      e->ignore();
      return;
    }
    // Moving more than 6 px (Manhattan) from the press point cancels a pending chip tap and long
    // press.
    if ((e->position().toPoint() - pressPos_).manhattanLength() > 6) onMoveAway();
    QTextBrowser::mouseMoveEvent(e);
    // Over a chip the pointer becomes a pointing hand, after the base class has set its own
    // cursor.
    if (isChip(e->position().toPoint())) viewport()->setCursor(Qt::PointingHandCursor);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && !pressTaken_) {
      e->ignore();
      return;
    }
    if (e->button() == Qt::LeftButton) onRelease(e->position().toPoint());
    QTextBrowser::mouseReleaseEvent(e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    // Double-click selects words, so it is passed on when the text is secured and unselectable.
    if (!selectable()) {
      e->ignore();
      return;
    }
    QTextBrowser::mouseDoubleClickEvent(e);
  }
  // Ignored wheel events go to the parent, so the text never scrolls itself.
  void wheelEvent(QWheelEvent* e) override { e->ignore(); }
  void contextMenuEvent(QContextMenuEvent* e) override {
    // With a selection: the selection menu. Otherwise the card's own menu takes the click.
    if (!selectable() || !textCursor().hasSelection()) {
      e->ignore();
      return;
    }
    onSelectionMenu(e->pos(), e->globalPos());
  }

 private:
  QPoint pressPos_;
  // True by default, so the browser handles moves that come before any press.
  bool pressTaken_ = true;
};

// A cursor's charFormat is that of the character before its position, so pos + 1 reads the
// character at pos; positions outside the text, including the final separator, give an empty
// format.
QTextCharFormat formatAt(QTextDocument* doc, int pos) {
  if (pos < 0 || pos + 1 >= doc->characterCount()) return {};
  QTextCursor c(doc);
  c.setPosition(pos + 1);
  return c.charFormat();
}

}  // namespace

MemoTextView::MemoTextView(MemoCardState* card, QWidget* parent) : QWidget(parent), card_(card) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* surface = new Surface(this);
  surface_ = surface;
  SecuredChipObject::registerOn(surface->document());
  layout->addWidget(surface);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Height follows width; fitHeight also pins the minimum height to it.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  surface->setSizePolicy(policy);

  surface->takesPress = [this](const QPoint& p) { return takesPressAt(p); };
  surface->onPress = [this](const QPoint& p) { pressAt(p); };
  surface->onRelease = [this](const QPoint& p) { releaseAt(p); };
  // A move away cancels both a chip tap (-2 means no chip) and a pending long press, whose serial
  // no longer matches.
  surface->onMoveAway = [this] {
    pressedChip_ = -2;
    ++pressSerial_;
  };
  surface->isChip = [this](const QPoint& p) { return chipAt(p) != -2; };
  surface->onSelectionMenu = [this](const QPoint& p, const QPoint& g) { showSelectionMenu(p, g); };
  // Secured text cannot be selected, so it gets neither double-click selection nor the selection
  // menu.
  surface->selectable = [this] { return !secured_; };

  connect(surface_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (url.scheme() != kActionScheme) return;
    bool ok = false;
    // The path after the scheme is the index into actions_; a non-numeric path is dropped.
    const int i = url.path().toInt(&ok);
    if (ok) activate(i);
  });
  // Reveals and card redraws rebuild the whole document.
  if (card_) connect(card_, &MemoCardState::revealedChanged, this, &MemoTextView::rebuild);
  connect(&AppShell::themeNotifier(), &ObservableBase::changed, this, &MemoTextView::rebuild);
  rebuild();
}

MemoTextView::~MemoTextView() {
  // The document may hold revealed text: empty it before its memory goes.
  surface_->document()->clear();
}

void MemoTextView::setSourceText(const QString& text) {
  // From now on this text, not the memo's content, is rendered.
  sourceText_ = text;
  rebuild();
}

QString MemoTextView::sourceText() const {
  if (sourceText_) return *sourceText_;
  return card_ && card_->memo() ? card_->memo()->content : QString();
}

QString MemoTextView::displayedText() const { return surface_->document()->toPlainText(); }

void MemoTextView::setScheduler(DelayScheduler* scheduler) { scheduler_ = scheduler; }

// Uses the injected scheduler when one is set, else the system one; it times the long press.
DelayScheduler& MemoTextView::scheduler() const { return scheduler_ ? *scheduler_ : DelayScheduler::system(); }

void MemoTextView::setUrlOpener(std::function<bool(const QUrl&)> opener) { urlOpener() = std::move(opener); }

QString MemoTextView::chipLabel(std::optional<int> segment, const QStringList& encryptedSegments) {
  // Example: a 40-character ciphertext gives 40 / 8 = 5, the first five characters of kMask; 100
  // characters give 12, clamped to 10, so all six of kMask plus four kFill; a missing or
  // out-of-range segment gives 3.
  int n = 3;
  if (segment && *segment >= 0 && *segment < encryptedSegments.size())
    n = std::clamp(static_cast<int>(encryptedSegments.at(*segment).size() / 8), 2, 10);
  QString label = kMask.left(std::min(n, 6));
  while (label.size() < n) label.append(kFill);
  return label;
}

void MemoTextView::dropCopyWhileRevealed(QMenu* menu, const MemoCardState* card) {
  // Acts only while some segment is revealed: the standard menu's copy entry is found by its
  // object name and removed, and the other entries stay.
  if (!menu || !card || card->revealedSegments().isEmpty()) return;
  for (QAction* a : menu->actions())
    if (a->objectName() == QLatin1String("edit-copy")) menu->removeAction(a);
}

// --- drawing --------------------------------------------------------------------------------------

void MemoTextView::rebuild() {
  const ThemeColors& colors = AppTheme::current();
  const QString text = sourceText();
  QTextDocument* doc = surface_->document();
  // Clearing drops the old chips and revealed text; actions_ is cleared with it because link
  // indices restart at 0.
  doc->clear();
  actions_.clear();
  QFont font = this->font();
  font.setPixelSize(kFontPx);
  doc->setDefaultFont(font);
  QPalette pal = surface_->palette();
  pal.setColor(QPalette::Text, colors.onSurface);
  surface_->setPalette(pal);

  // Any secured placeholder makes the whole text unselectable and unfocusable, keeping only link
  // clicks.
  secured_ = MemoTextPatterns::hasSecuredPlaceholder(text);
  surface_->setTextInteractionFlags(secured_ ? Qt::LinksAccessibleByMouse
                                             : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                                                   Qt::LinksAccessibleByMouse);
  surface_->setFocusPolicy(secured_ ? Qt::NoFocus : Qt::ClickFocus);

  if (!secured_) {
    appendLinkSpans(text);
  } else {
    const QStringList segments = card_ && card_->memo() ? card_->memo()->encryptedSegments : QStringList();
    const QMap<int, QString> revealed = card_ ? card_->revealedSegments() : QMap<int, QString>();
    QTextCursor cursor(doc);
    qsizetype p = 0;
    // Walks the placeholders in order, appending the plain text before each, then the
    // placeholder's replacement, and finally the tail after the last one.
    for (auto it = MemoTextPatterns::securedPlaceholder().globalMatch(text); it.hasNext();) {
      const auto m = it.next();
      if (m.capturedStart() > p) appendLinkSpans(text.mid(p, m.capturedStart() - p));
      // A placeholder whose index cannot be read becomes a chip with index -1, which never matches
      // a revealed entry.
      const std::optional<int> k = MemoTextPatterns::segmentIndex(m.captured(1));
      cursor.movePosition(QTextCursor::End);
      // Revealed text goes in as plain text without link detection, marked with its segment index
      // for long-press copy.
      if (k && revealed.contains(*k)) {
        QTextCharFormat f;
        f.setFont(font);
        f.setForeground(colors.onSurface);
        f.setProperty(kRevealedProperty, *k);
        cursor.insertText(revealed.value(*k), f);
      } else {
        // A single object replacement character carries the chip; its label length follows the
        // segment's ciphertext length.
        cursor.insertText(QString(QChar::ObjectReplacementCharacter),
                          SecuredChipObject::format(k.value_or(-1), chipLabel(k, segments), font));
      }
      p = m.capturedEnd();
    }
    if (p < text.size()) appendLinkSpans(text.mid(p));
  }
  // The document changed, so the reserved height has to follow.
  fitHeight();
  surface_->viewport()->update();
}

void MemoTextView::appendLinkSpans(const QString& piece) {
  const ThemeColors& colors = AppTheme::current();
  QTextCursor cursor(surface_->document());
  cursor.movePosition(QTextCursor::End);
  QFont font = this->font();
  font.setPixelSize(kFontPx);
  for (const LinkSpan& s : MemoTextPatterns::linkSpans(piece)) {
    QTextCharFormat f;
    f.setFont(font);
    if (s.kind == LinkSpan::Kind::plain) {
      f.setForeground(colors.onSurface);
    } else {
      // A link's number is its position in actions_, which the href carries back to activate.
      const int index = static_cast<int>(actions_.size());
      actions_.push_back({s.kind == LinkSpan::Kind::hashtag, s.text});
      f.setForeground(kLinkBlue);
      // Hashtags and URLs are both blue; only URLs are underlined.
      f.setFontUnderline(s.kind == LinkSpan::Kind::url);
      f.setAnchor(true);
      f.setAnchorHref(kActionScheme + QLatin1Char(':') + QString::number(index));
    }
    cursor.insertText(s.text, f);
  }
}

int MemoTextView::heightForWidth(int width) const {
  QTextDocument* doc = surface_->document();
  const qreal old = doc->textWidth();
  // Lays the document out at the requested width (at least 1), reads its height, then restores the
  // old width so the live layout is untouched; the result is at least 1.
  doc->setTextWidth(std::max(1, width));
  const int h = static_cast<int>(std::ceil(doc->size().height()));
  doc->setTextWidth(old);
  return std::max(h, 1);
}

QSize MemoTextView::sizeHint() const {
  // The preferred width is the document's ideal unwrapped width; the height is measured at the
  // current width once there is one.
  const int w = std::max(1, static_cast<int>(std::ceil(surface_->document()->idealWidth())));
  return {w, heightForWidth(width() > 0 ? width() : w)};
}

// No minimum width, so the text wraps instead of widening the card.
QSize MemoTextView::minimumSizeHint() const { return {0, heightForWidth(std::max(1, width()))}; }

void MemoTextView::fitHeight() {
  // Before the first resize there is no width to measure at, so the layout is only told to ask
  // again.
  if (width() <= 0) {
    updateGeometry();
    return;
  }
  const int h = heightForWidth(width());
  // Set only on change, so repeated resizes at one height trigger no extra layout updates.
  if (minimumHeight() != h) {
    setMinimumHeight(h);
    updateGeometry();
  }
}

void MemoTextView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitHeight();
}

void MemoTextView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Palette or font changes alter colours and sizes baked into the formats, so the document is
  // rebuilt.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) rebuild();
}

// --- geometry -------------------------------------------------------------------------------------

namespace {

QPointF toDocument(QTextBrowser* b, const QPoint& surfacePos) {
  // Turns a surface point into document coordinates by adding the scroll offsets.
  return QPointF(surfacePos) + QPointF(b->horizontalScrollBar()->value(), b->verticalScrollBar()->value());
}

// Where text[from, to) starts: its part on the first line it covers, in document coordinates.
QRectF rectOfRange(QTextDocument* doc, int from, int to) {
  const QTextBlock block = doc->findBlock(from);
  if (!block.isValid() || !block.layout()) return {};
  const QPointF origin = doc->documentLayout()->blockBoundingRect(block).topLeft();
  const int rel = from - block.position();
  const QTextLine line = block.layout()->lineForTextPosition(rel);
  if (!line.isValid()) return {};
  // Clipped to the end of the first line, so a range that wraps reports only its first piece.
  const int end = std::min<int>(to - block.position(), line.textStart() + line.textLength());
  const qreal x1 = line.cursorToX(rel);
  // At least one character wide, so an empty range still has a hit area; min and abs keep the
  // width positive for right-to-left text.
  const qreal x2 = line.cursorToX(std::max(end, rel + 1));
  return {origin.x() + std::min(x1, x2), origin.y() + line.y(), std::abs(x2 - x1), line.height()};
}

}  // namespace

int MemoTextView::chipAt(const QPoint& surfacePos) const {
  QTextDocument* doc = surface_->document();
  const QPointF d = toDocument(surface_, surfacePos);
  // A fuzzy hit on the right half of a character returns the position after it, so both hit and
  // hit - 1 are tried, and the point must lie inside that character's box.
  const int hit = doc->documentLayout()->hitTest(d, Qt::FuzzyHit);
  for (int pos : {hit, hit - 1}) {
    const QTextCharFormat f = formatAt(doc, pos);
    if (f.objectType() != SecuredChipObject::kObjectType) continue;
    // Returns the chip's segment index, which can be -1; only -2 means no chip.
    if (rectOfRange(doc, pos, pos + 1).contains(d)) return f.property(SecuredChipObject::kIndexProperty).toInt();
  }
  return -2;
}

std::optional<int> MemoTextView::revealedAt(const QPoint& surfacePos) const {
  QTextDocument* doc = surface_->document();
  const QPointF d = toDocument(surface_, surfacePos);
  // Exact hits only, so a point beside the text is not a hit.
  const int hit = doc->documentLayout()->hitTest(d, Qt::ExactHit);
  if (hit < 0) return std::nullopt;
  for (int pos : {hit, hit - 1}) {
    const QTextCharFormat f = formatAt(doc, pos);
    if (f.hasProperty(kRevealedProperty) && rectOfRange(doc, pos, pos + 1).contains(d))
      return f.property(kRevealedProperty).toInt();
  }
  return std::nullopt;
}

bool MemoTextView::takesPressAt(const QPoint& surfacePos) const {
  // Plain text takes every press for selection; secured text takes only chips, revealed runs and
  // links, and leaves the rest to the card.
  if (!secured_) return true;
  return chipAt(surfacePos) != -2 || revealedAt(surfacePos) || !surface_->anchorAt(surfacePos).isEmpty();
}

QRect MemoTextView::chipRect(int segment) const {
  QTextDocument* doc = surface_->document();
  // Scans linearly to the first chip with this segment and maps its rect from surface to view
  // coordinates; the rect is empty when no chip for the segment is in the document.
  for (int pos = 0; pos + 1 < doc->characterCount(); ++pos) {
    const QTextCharFormat f = formatAt(doc, pos);
    if (f.objectType() == SecuredChipObject::kObjectType &&
        f.property(SecuredChipObject::kIndexProperty).toInt() == segment)
      return rectOfRange(doc, pos, pos + 1).toAlignedRect().translated(surface_->mapTo(this, QPoint(0, 0)));
  }
  return {};
}

QRect MemoTextView::textRect(const QString& text) const {
  QTextDocument* doc = surface_->document();
  // Only the first occurrence is measured, and only its part on the first line.
  const QTextCursor found = doc->find(text);
  if (found.isNull()) return {};
  return rectOfRange(doc, found.selectionStart(), found.selectionEnd()).toAlignedRect().translated(surface_->mapTo(this, QPoint(0, 0)));
}

// --- interaction ----------------------------------------------------------------------------------

void MemoTextView::pressAt(const QPoint& surfacePos) {
  // Remembered so the release can tell a tap that started and ended on the same chip.
  pressedChip_ = chipAt(surfacePos);
  // Each press gets a new serial; a move, a release or another press bumps it and so voids the
  // pending long press.
  const long serial = ++pressSerial_;
  if (const std::optional<int> k = revealedAt(surfacePos)) {
    const int segment = *k;
    QPointer<MemoTextView> self(this);
    // After kLongPressMs the segment is copied, but only if this press is still the current one
    // and the view still exists.
    scheduler().schedule(this, kLongPressMs, [self, serial, segment] {
      if (self && self->pressSerial_ == serial) self->copyRevealedSegment(segment);
    });
  }
}

void MemoTextView::releaseAt(const QPoint& surfacePos) {
  ++pressSerial_;  // a release ends a pending long press
  const int pressed = pressedChip_;
  pressedChip_ = -2;
  // A tap reveals only when the release lands on the chip that was pressed; a -1 chip also gets
  // here and ends in the cannot-open message.
  if (pressed != -2 && chipAt(surfacePos) == pressed) revealSegment(pressed);
}

void MemoTextView::showSelectionMenu(const QPoint& surfacePos, const QPoint& globalPos) {
  // The browser's standard menu for that point, shown without blocking and deleted when it closes.
  QMenu* menu = surface_->createStandardContextMenu(surfacePos);
  if (!menu) return;
  dropCopyWhileRevealed(menu, card_);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPos);
}

void MemoTextView::activate(int action) {
  // Indices come from the links of the current document; anything out of range is ignored.
  if (action < 0 || action >= static_cast<int>(actions_.size())) return;
  const Action a = actions_[static_cast<size_t>(action)];
  if (a.hashtag) {
    openHashtag(a.text);
  } else {
    launchUrl(a.text);
  }
}

bool MemoTextView::launchUrl(const QString& url) {
  // Only text that openableUrl accepts is opened; otherwise the result is false, and when a URL is
  // opened the result is whatever the opener or the desktop services report.
  const std::optional<QUrl> target = MemoTextPatterns::openableUrl(url);
  if (!target) return false;
  if (urlOpener()) return urlOpener()(*target);
  return QDesktopServices::openUrl(*target);
}

void MemoTextView::openHashtag(const QString& tag) {
  Navigator* navigator = Navigator::of(this);
  if (!navigator) return;
  QPointer<MemoTextView> self(this);
  // When the search screen is popped with a picked memo, the card is asked to navigate to it; the
  // guard covers a view destroyed meanwhile.
  navigator->push(new SearchScreen(tag), [self](const QVariant& popped) {
    if (!self || !self->card_) return;
    const std::optional<SearchScreen::Result> picked = SearchScreen::resultOf(popped);
    if (picked && self->card_->onQuoteNavigate) self->card_->onQuoteNavigate(picked->date, picked->memoId);
  });
}

void MemoTextView::revealSegment(int segment) {
  if (!card_) return;
  QPointer<MemoTextView> self(this);
  QFuture<bool> granted = SecurityService::authenticate(this);
  // Before touching any state, the continuation checks the result, the guard and the card, so a
  // refused check or a vanished view does nothing.
  granted.then(this, [self, segment](QFuture<bool> f) {
    if (!Futures::resultOr(f, false) || !self || !self->card_) return;
    const MemoPtr memo = self->card_->memo();
    try {
      // An index outside the memo's segments, including -1 from an unreadable placeholder, is
      // handled like a failed decryption.
      if (!memo || segment < 0 || segment >= memo->encryptedSegments.size())
        throw SecurityError(SecurityError::Kind::format, "no such segment");
      // revealSegments emits revealedChanged, which rebuilds this view with the plain text in
      // place of the chip.
      self->card_->revealSegments({{segment, SecurityService::decryptText(memo->encryptedSegments.at(segment))}});
    } catch (const std::exception& e) {
      // The user passed the check: say that this segment cannot be opened rather than do nothing.
      qWarning().noquote() << "[MemoTextView] reveal error: " + QString::fromUtf8(e.what());
      MessageBar::show(self, AppLocalizations::of(self).securedTextDecryptFailed());
    }
  });
}

void MemoTextView::copyRevealedSegment(int segment) {
  // Does nothing when the segment was hidden again before the long press fired.
  if (!card_ || !card_->revealedSegments().contains(segment)) return;
  ClipboardService::setSecretText(card_->revealedSegments().value(segment));
  // The confirmation stays for kCopiedMessageMs.
  MessageBar::show(this, AppLocalizations::of(this).copied(), kCopiedMessageMs);
}
