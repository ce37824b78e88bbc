/*
 * Shows a day's memos as hour-grouped chunks inside a scroll area and builds widgets only for
 * chunks near the viewport. setFields, swipes and deletions call rebuild, which recomputes the
 * chunks and keeps the widgets of chunks whose signature is unchanged. rebuild then calls
 * layoutItems, which places every item, builds nearby chunks and drops distant ones. Cards live in
 * cards_ keyed by memo id, so a card can move from an old chunk widget into a new one. Scrolling,
 * resizes, palette changes and chunk layout requests all lead into layoutItems. A new highlight
 * starts a scroll animation and a blink whose value drives colorAnimation_, which every card
 * receives.
 */
#include "ui/day_list/memo_list_widget.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "ui/l10n/app_localizations.h"
#include "core/store/boxwell_service.h"
#include "core/diagnostics/crash_report_service.h"
#include "core/base/futures.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/delay_scheduler.h"
#include "ui/cards/memo_card_state.h"
#include "ui/kit/message_bar.h"
#include "ui/day_list/recurring_delete_dialog.h"

namespace {

constexpr int kHeaderGapAbove = 16;
constexpr int kHeaderGapBelow = 8;
constexpr int kHeaderRuleGap = 8;
// The estimated header height is 16 + 20 + 8 = 44 px per hour group. It is used for placeholder
// heights and is subtracted from measured chunks when averaging card heights.
constexpr int kEstimatedHeaderHeight = kHeaderGapAbove + 20 + kHeaderGapBelow;
const char* kHourHeaderName = "hourHeader";

// A cubic Bézier with control points (0.42, 0) and (0.58, 1), the common ease-in-out shape,
// applied over the colour animation's 1000 ms.
QEasingCurve easeInOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
  return curve;
}

// Identifies a chunk by its hours and memo ids in order. For example, hour 9 with memos a and b
// gives ["9/a", "9/b"]. rebuild joins the list with commas to match old chunks.
QStringList signatureOf(const MemoListChunks::Chunk& chunk) {
  QStringList sig;
  for (const MemoHourGroup& g : chunk) {
    for (const MemoPtr& m : g.memos) sig.push_back(QString::number(g.hour) + QLatin1Char('/') + m->id);
  }
  return sig;
}

// Logs the failing step and, only when the crash reporter is initialized, forwards the exception;
// the caller carries on afterwards.
void reportError(const char* step, const std::exception_ptr& error) {
  qDebug().noquote() << QStringLiteral("[MemoListWidget] %1 error: %2")
                            .arg(QString::fromLatin1(step), Futures::describe(error));
  if (CrashReportService::isInitialized()) CrashReportService::captureException(error);
}

}  // namespace

// ops_ starts as the live operations; setDeletionOps can replace them before any deletion runs.
MemoListWidget::MemoListWidget(QWidget* parent, ViewEnv env)
    : QWidget(parent), env_(std::move(env)), ops_(MemoDeletion::Ops::live()) {
  setObjectName(QStringLiteral("memoList"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("memoListScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  // The scroll area does not size its content. layoutItems resizes content_ to the total height of
  // all items, including unbuilt placeholders, so the scroll range covers the whole day.
  scroll_->setWidgetResizable(false);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll_);

  content_ = new QWidget();
  content_->setObjectName(QStringLiteral("memoListContent"));
  content_->setAutoFillBackground(false);
  scroll_->setWidget(content_);
  scroll_->viewport()->setAutoFillBackground(false);
  // Both filters catch background presses and releases. Layout requests from these two objects are
  // ignored by eventFilter; those from chunk widgets are not.
  content_->installEventFilter(this);
  scroll_->viewport()->installEventFilter(this);

  empty_ = new QLabel(content_);
  empty_->setObjectName(QStringLiteral("emptyDay"));
  empty_->setTextFormat(Qt::PlainText);
  empty_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  empty_->hide();

  // Every scroll step re-runs the layout, so chunks entering the cache band are built and those
  // leaving it are dropped.
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutItems(); });

  colorAnimation_ = new QVariantAnimation(this);
  colorAnimation_->setDuration(1000);  // one unit per thousandth of the blink's value
  colorAnimation_->setEasingCurve(easeInOut());
  // blink_ moves blinkValue_ between 0 and 1. setBlinkValue turns that value into a time position
  // of colorAnimation_, so the cards see a colour between onSurface and surface.
  blink_ = new QVariantAnimation(this);
  blink_->setEasingCurve(QEasingCurve::Linear);
  connect(blink_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setBlinkValue(v.toDouble()); });
  scrollAnimation_ = new QVariantAnimation(this);
  scrollAnimation_->setDuration(kScrollMs);
  scrollAnimation_->setEasingCurve(QEasingCurve::OutCubic);
  connect(scrollAnimation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { scroll_->verticalScrollBar()->setValue(v.toInt()); });

  // Colours are applied once here and again on each palette change.
  setupColorAnimation();
  applyColors();
}

// Stops the animations whose value handlers write back into this widget (the blink value and the
// scroll bar).
MemoListWidget::~MemoListWidget() {
  blink_->stop();
  scrollAnimation_->stop();
}

void MemoListWidget::setDeletionOps(MemoDeletion::Ops ops) { ops_ = std::move(ops); }

void MemoListWidget::setFields(Fields fields) {
  // Saved before the overwrite so the new highlight can be compared with the previous one.
  const std::optional<QString> previousHighlight = fields_.highlightedMemoId;
  const bool first = !hasFields_;
  fields_ = std::move(fields);
  hasFields_ = true;
  rebuild();
  // Only a new highlight scrolls and blinks; one the list was created with does neither.
  if (!first && fields_.highlightedMemoId && fields_.highlightedMemoId != previousHighlight) {
    QPointer<MemoListWidget> self(this);
    // The scroll is deferred instead of run now; the QPointer covers a list destroyed before the
    // callback fires.
    env_.timers().schedule(this, 0, [self] {
      if (self) self->scrollToHighlightedMemo();
    });
    playBlinkAnimation();
  }
}

// ---- Building ----

void MemoListWidget::rebuild() {
  // A fixed subset takes precedence over the store. Before the first setFields nothing is read. A
  // failing read is reported and leaves the list empty.
  QList<MemoPtr> memos;
  if (fields_.memos) {
    memos = *fields_.memos;
  } else if (hasFields_) {
    try {
      memos = BoxwellService::getMemosForDate(fields_.date);
    } catch (...) {
      reportError("getMemosForDate", std::current_exception());
    }
  }
  const QList<MemoListChunks::Chunk> chunks =
      MemoListChunks::chunk(MemoListChunks::groupByHour(MemoListChunks::visibleMemos(memos, fields_.showCalendarEvents)));

  // Chunks whose memos are unchanged keep their widgets; their cards get the fresh reads.
  std::vector<Item> old = std::move(items_);
  // Leaves the moved-from vector in a known empty state before it is refilled.
  items_.clear();
  QHash<QString, size_t> oldBySignature;
  // If two old chunks share a signature, QHash::insert keeps the later index, so only that chunk's
  // widget can be reused.
  for (size_t i = 0; i < old.size(); ++i) oldBySignature.insert(old[i].signature.join(QLatin1Char(',')), i);
  for (const MemoListChunks::Chunk& chunk : chunks) {
    Item item;
    item.chunk = chunk;
    item.signature = signatureOf(chunk);
    item.memoCount = static_cast<int>(item.signature.size());
    auto it = oldBySignature.find(item.signature.join(QLatin1Char(',')));
    // The QPointer is null when the old widget was already destroyed; such a chunk stays unbuilt
    // until the layout needs it.
    if (it != oldBySignature.end() && old[*it].widget) {
      Item& prev = old[*it];
      item.widget = prev.widget;
      item.height = prev.height;
      item.measured = prev.measured;
      // Cleared so the leftover loop at the end does not drop a widget that the new item now owns.
      prev.widget = nullptr;
      for (const MemoHourGroup& g : chunk) {
        for (const MemoPtr& m : g.memos) {
          if (SwipeableMemoCard* card = cards_.value(m->id)) updateCard(card, m);
        }
      }
      // Erased so that a second identical chunk in the new list cannot claim the same widget.
      oldBySignature.erase(it);
    }
    items_.push_back(std::move(item));
  }

  // The empty label appears only once fields have arrived, so a list created without fields shows
  // nothing.
  empty_->setVisible(items_.empty() && hasFields_);
  empty_->setText(AppLocalizations::of(this).emptyDay());

  // New chunks are built by the layout, reusing the cards of chunks that went away; what is
  // left of those chunks goes after that.
  layoutItems();
  for (Item& prev : old) {
    if (prev.widget) dropChunk(prev);
  }
}

void MemoListWidget::updateCard(SwipeableMemoCard* card, const MemoPtr& memo) { card->setFields(cardFields(memo)); }

// Each callback captures a QPointer and the memo or its id, so it does nothing once the list is
// gone.
SwipeableMemoCard::Fields MemoListWidget::cardFields(const MemoPtr& memo) {
  QPointer<MemoListWidget> self(this);
  const QString id = memo->id;
  SwipeableMemoCard::Fields f;
  f.memo = memo;
  f.isHighlighted = fields_.highlightedMemoId == id;
  f.highlightAnimation = colorAnimation_;
  f.isSwipeOpen = openSwipeMemoId_ == id;
  f.swipeResetCounter = swipeResetCounter_;
  f.readOnly = fields_.readOnly;
  // Opening one card's strip records its id and rebuilds, so every other card is handed
  // isSwipeOpen false.
  f.onSwipeOpen = [self, id] {
    if (!self) return;
    self->openSwipeMemoId_ = id;
    self->rebuild();
  };
  f.onSwipeClose = [self, id] {
    // A close from a card that is no longer the open one is ignored, so a late close cannot clear
    // a newer open strip.
    if (!self || self->openSwipeMemoId_ != id) return;
    self->openSwipeMemoId_.reset();
    self->rebuild();
  };
  f.onDelete = [self, memo] {
    if (self) self->deleteMemo(memo);
  };
  f.onQuote = [self, memo] {
    if (!self) return;
    // A copy: the window hands the list new fields while it runs.
    const auto quote = self->fields_.onQuoteMemo;
    if (quote) quote(memo);
  };
  // Event memos get no edit action; the card receives an empty onEdit.
  if (!memo->calendarEventId) {
    f.onEdit = [self, memo] {
      if (!self) return;
      const auto edit = self->fields_.onEditMemo;
      if (edit) edit(memo);
    };
  }
  // These callbacks are passed through unchanged, so cards call the window's functions directly.
  f.onQuoteNavigate = fields_.onQuoteNavigate;
  f.onOpenMedia = fields_.onOpenMedia;
  return f;
}

// For example, a chunk of 2 hour groups and 5 memos at the initial 96 px average estimates 2 × 44
// + 480 = 568 px.
int MemoListWidget::estimateHeight(const Item& item) const {
  return static_cast<int>(item.chunk.size()) * kEstimatedHeaderHeight +
         static_cast<int>(std::lround(item.memoCount * averageCardHeight_));
}

QWidget* MemoListWidget::buildChunk(Item& item, int width) {
  const ThemeColors& c = AppTheme::current();
  auto* chunk = new QWidget(content_);
  chunk->setObjectName(QStringLiteral("memoChunk"));
  auto* col = new QVBoxLayout(chunk);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  for (const MemoHourGroup& g : item.chunk) {
    col->addSpacing(kHeaderGapAbove);
    auto* header = new QWidget(chunk);
    header->setObjectName(QString::fromLatin1(kHourHeaderName));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kHeaderRuleGap);
    auto* label = new QLabel(MemoListChunks::formatHour(g.hour), header);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(14);
    font.setBold(true);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, c.onSurfaceVariant);
    label->setPalette(pal);
    row->addWidget(label);
    auto* rule = new QFrame(header);
    rule->setObjectName(QStringLiteral("hourRule"));
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(c.surfaceContainerHighest.name()));
    row->addWidget(rule, 1);
    col->addWidget(header);
    col->addSpacing(kHeaderGapBelow);
    for (const MemoPtr& m : g.memos) {
      // A card still held by an old chunk that has not been dropped yet is reparented here and
      // refreshed, which keeps its state. Only memos without a card get a new one.
      SwipeableMemoCard* card = cards_.value(m->id);
      if (card) {
        card->setParent(chunk);
        updateCard(card, m);
      } else {
        card = new SwipeableMemoCard(cardFields(m), chunk);
        cards_.insert(m->id, card);
      }
      col->addWidget(card);
    }
  }
  // The chunk's LayoutRequest events reach eventFilter, which schedules a relayout when a card
  // changes size.
  chunk->installEventFilter(this);
  item.widget = chunk;
  // Measured at the given width; a negative heightForWidth falls back to the size hint.
  item.height = chunk->heightForWidth(width);
  if (item.height < 0) item.height = chunk->sizeHint().height();
  item.measured = true;
  chunk->setGeometry(kPadding, item.y, width, item.height);
  chunk->show();
  return chunk;
}

void MemoListWidget::dropChunk(Item& item) {
  if (!item.widget) return;
  QWidget* w = item.widget;
  item.widget = nullptr;
  // An entry is removed only while it still points at this card, so another card registered under
  // the same id stays.
  for (SwipeableMemoCard* card : w->findChildren<SwipeableMemoCard*>(QString(), Qt::FindDirectChildrenOnly)) {
    const QString id = card->fields().memo ? card->fields().memo->id : QString();
    if (cards_.value(id) == card) cards_.remove(id);
  }
  w->hide();
  // Uses deleteLater because a rebuild started by a card's own callback can drop that card's chunk
  // while the card is still handling its event.
  w->deleteLater();
}

// Stacks items from kPadding down. Built chunks are measured again. Unbuilt ones keep an earlier
// measurement or get an estimate. Returns the content height including the bottom padding.
int MemoListWidget::placeItems(int width) {
  int y = kPadding;
  for (Item& item : items_) {
    item.y = y;
    if (item.widget) {
      const int h = item.widget->heightForWidth(width);
      item.height = h >= 0 ? h : item.widget->sizeHint().height();
      item.measured = true;
      item.widget->setGeometry(kPadding, item.y, width, item.height);
    } else if (!item.measured) {
      item.height = estimateHeight(item);
    }
    y += item.height;
  }
  return y + kPadding;
}

void MemoListWidget::layoutItems() {
  // Guards against re-entry: building, resizing and moving the scroll bar inside this method can
  // call back into it.
  if (inLayout_) return;
  inLayout_ = true;
  // Clearing the flag makes an already queued scheduleLayout call do nothing.
  layoutPending_ = false;
  QScrollBar* bar = scroll_->verticalScrollBar();
  const int viewportWidth = scroll_->viewport()->width();
  const int viewportHeight = scroll_->viewport()->height();
  const int width = qMax(0, viewportWidth - 2 * kPadding);
  // While a highlight is set the band reaches 100000 px on each side, which builds practically
  // every chunk.
  const int cache = fields_.highlightedMemoId ? kHighlightCacheExtent : kDefaultCacheExtent;

  if (items_.empty()) {
    // On an empty day the label sits 32 px down and the content fills the viewport exactly, so
    // there is no scroll range.
    empty_->setGeometry(kPadding, 32, width, empty_->sizeHint().height());
    content_->resize(viewportWidth, viewportHeight);
    inLayout_ = false;
    return;
  }

  // Keep the first visible chunk where it is on screen while heights above it settle.
  int anchor = -1;
  int anchorOffset = 0;
  const int scrollTop = bar->value();
  // Only built chunks have a place on screen (a chunk new to this build has none yet).
  for (size_t i = 0; i < items_.size(); ++i) {
    const QWidget* w = items_[i].widget;
    if (w && w->geometry().bottom() >= scrollTop) {
      anchor = static_cast<int>(i);
      anchorOffset = w->y() - scrollTop;
      break;
    }
  }

  int total = placeItems(width);
  // Building chunks changes their heights and so every position below them. Up to four rounds
  // place the items again and build whatever newly falls inside the band.
  for (int round = 0; round < 4; ++round) {
    // The band is measured from the scroll value that keeps the anchor still. For example, anchor
    // y 1200, offset 40 and cache 250 give top 910 and bottom 910 + 250 + viewport + 250.
    const int top = (anchor >= 0 ? items_[static_cast<size_t>(anchor)].y - anchorOffset : bar->value()) - cache;
    const int bottom = top + cache + viewportHeight + cache;
    bool changed = false;
    for (Item& item : items_) {
      const bool near = item.y + item.height >= top && item.y <= bottom;
      if (near && !item.widget) {
        buildChunk(item, width);
        changed = true;
      }
    }
    if (!changed) break;
    total = placeItems(width);
  }
  // Chunks that left the cache area are dropped with their cards.
  const int top = (anchor >= 0 ? items_[static_cast<size_t>(anchor)].y - anchorOffset : bar->value()) - cache;
  const int bottom = top + cache + viewportHeight + cache;
  int measuredCards = 0;
  int measuredHeight = 0;
  for (Item& item : items_) {
    // Dropped chunks stay measured, so their placeholders keep their real height instead of an
    // estimate.
    if (item.widget && (item.y + item.height < top || item.y > bottom)) dropChunk(item);
    if (item.measured) {
      measuredCards += item.memoCount;
      // Header estimates are subtracted, so the average covers card height only.
      measuredHeight += item.height - static_cast<int>(item.chunk.size()) * kEstimatedHeaderHeight;
    }
  }
  // The average has a floor of 24 px. For example, 10 measured cards in 1000 px of card height set
  // it to 100.
  if (measuredCards > 0) averageCardHeight_ = qMax(24.0, double(measuredHeight) / measuredCards);

  content_->resize(viewportWidth, qMax(total, viewportHeight));
  // No correction is made while the scroll animation runs, so the two do not fight. The blocker
  // stops valueChanged from starting another layout.
  if (anchor >= 0 && !scrollAnimation_->state()) {
    const int wanted = items_[static_cast<size_t>(anchor)].y - anchorOffset;
    if (wanted != bar->value()) {
      const QSignalBlocker block(bar);
      bar->setValue(wanted);
    }
  }
  inLayout_ = false;
}

// Coalesces bursts of resize and layout requests into one queued layoutItems call; a direct
// layoutItems call in between cancels it.
void MemoListWidget::scheduleLayout() {
  if (layoutPending_) return;
  layoutPending_ = true;
  QMetaObject::invokeMethod(this, [this] {
    if (layoutPending_) layoutItems();
  }, Qt::QueuedConnection);
}

// ---- State queries ----

bool MemoListWidget::isEmptyState() const { return items_.empty(); }

QList<QList<int>> MemoListWidget::chunkHours() const {
  QList<QList<int>> out;
  for (const Item& item : items_) {
    QList<int> hours;
    for (const MemoHourGroup& g : item.chunk) hours.push_back(g.hour);
    out.push_back(hours);
  }
  return out;
}

int MemoListWidget::builtChunkCount() const {
  int n = 0;
  for (const Item& item : items_) n += item.widget ? 1 : 0;
  return n;
}

SwipeableMemoCard* MemoListWidget::cardFor(const QString& memoId) const { return cards_.value(memoId); }

// Only cards of built chunks are returned, in list order.
QList<SwipeableMemoCard*> MemoListWidget::builtCards() const {
  QList<SwipeableMemoCard*> out;
  for (const Item& item : items_) {
    if (!item.widget) continue;
    for (const MemoHourGroup& g : item.chunk) {
      for (const MemoPtr& m : g.memos) {
        if (SwipeableMemoCard* card = cards_.value(m->id)) out.push_back(card);
      }
    }
  }
  return out;
}

QDialog* MemoListWidget::recurringDeleteDialog() const { return recurringDialog_.data(); }

// ---- Background tap ----

void MemoListWidget::closeAllSwipes() {
  // Clears focus only when it lies in this window, before the counter tells every card to reset.
  if (QWidget* focused = QApplication::focusWidget()) {
    if (focused->window() == window()) focused->clearFocus();
  }
  openSwipeMemoId_.reset();
  // Incremented on each tap so cards always see a value they have not seen before.
  ++swipeResetCounter_;
  rebuild();
}

bool MemoListWidget::eventFilter(QObject* watched, QEvent* event) {
  // Layout requests from chunks are deferred and still passed on. content_ and the viewport are
  // excluded because layoutItems sizes them itself.
  if (event->type() == QEvent::LayoutRequest && watched != content_ && watched != scroll_->viewport()) {
    scheduleLayout();
    return false;
  }
  if ((watched == content_ || watched == scroll_->viewport()) && event->type() == QEvent::MouseButtonRelease) {
    auto* me = static_cast<QMouseEvent*>(event);
    // Taps that no card control claimed reach the list; the empty day has no such action.
    if (me->button() == Qt::LeftButton && !items_.empty()) {
      me->accept();
      closeAllSwipes();
      return true;
    }
  }
  if ((watched == content_ || watched == scroll_->viewport()) && event->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() == Qt::LeftButton && !items_.empty()) {
      me->accept();  // so that its release comes back here
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MemoListWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  scheduleLayout();
}

void MemoListWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    // Reloads the colour endpoints and seeks to the same blink position, so a blink in progress
    // continues in the new theme.
    setupColorAnimation();
    applyColors();
    // The hour headers of built chunks take the new colours; the cards keep their state.
    const ThemeColors& c = AppTheme::current();
    for (QWidget* header : content_->findChildren<QWidget*>(QString::fromLatin1(kHourHeaderName))) {
      if (auto* label = header->findChild<QLabel*>()) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, c.onSurfaceVariant);
        label->setPalette(pal);
      }
      if (auto* rule = header->findChild<QFrame*>(QStringLiteral("hourRule"))) {
        rule->setStyleSheet(QStringLiteral("background: %1;").arg(c.surfaceContainerHighest.name()));
      }
    }
    scheduleLayout();
  } else if (event->type() == QEvent::LanguageChange) {
    empty_->setText(AppLocalizations::of(this).emptyDay());
  }
}

void MemoListWidget::applyColors() {
  const ThemeColors& c = AppTheme::current();
  QFont font = empty_->font();
  font.setPixelSize(16);
  empty_->setFont(font);
  QPalette pal = empty_->palette();
  pal.setColor(QPalette::WindowText, c.onSurfaceVariant);
  empty_->setPalette(pal);
}

// ---- Highlight ----

void MemoListWidget::setupColorAnimation() {
  const ThemeColors& c = AppTheme::current();
  colorAnimation_->setStartValue(c.onSurface);
  colorAnimation_->setEndValue(c.surface);
  // Keeps the animation at the current blink position; for example, blinkValue_ 0.5 maps to 500 of
  // 1000 ms.
  colorAnimation_->setCurrentTime(static_cast<int>(std::lround(blinkValue_ * 1000)));
}

void MemoListWidget::setBlinkValue(double value) {
  blinkValue_ = value;
  // Maps 0..1 onto the colour animation's 0..1000 ms; for example, 0.25 seeks to 250 ms and its
  // eased colour.
  colorAnimation_->setCurrentTime(static_cast<int>(std::lround(value * 1000)));
}

void MemoListWidget::scrollToHighlightedMemo() {
  if (!fields_.highlightedMemoId || !isVisible()) return;
  SwipeableMemoCard* card = cards_.value(*fields_.highlightedMemoId);
  // Nothing happens when the highlighted memo has no built, visible card, for example when
  // showCalendarEvents hides it.
  if (!card || !card->parentWidget() || !card->isVisibleTo(content_)) return;
  layoutItems();
  // Activating the chunk's layout first makes the card's position current before it is mapped.
  if (card->parentWidget()->layout()) card->parentWidget()->layout()->activate();
  const int cardTop = card->mapTo(content_, QPoint(0, 0)).y();
  const int viewport = scroll_->viewport()->height();
  QScrollBar* bar = scroll_->verticalScrollBar();
  // Places the card 30% down the free space. For example, viewport 600, card 100 and top 2000 give
  // 2000 − 500 × 0.3 = 1850, clamped to the scroll range.
  const int target = qBound(bar->minimum(),
                            static_cast<int>(std::lround(cardTop - (viewport - card->height()) * kScrollAlignment)),
                            bar->maximum());
  scrollAnimation_->stop();
  scrollAnimation_->setStartValue(bar->value());
  scrollAnimation_->setEndValue(target);
  scrollAnimation_->start();
}

void MemoListWidget::animateBlinkTo(double target, std::function<void()> then) {
  // Removes the finished handler of an earlier step, so an interrupted sequence does not continue.
  blink_->disconnect(SIGNAL(finished()));
  blink_->stop();
  // The duration grows with the distance: 0 to 1 takes 400 ms and 0.5 to 1 takes 200 ms. A
  // distance of zero sets the value and runs `then` at once.
  const int ms = static_cast<int>(std::lround(std::abs(target - blinkValue_) * kBlinkMs));
  if (ms == 0) {
    setBlinkValue(target);
    if (then) then();
    return;
  }
  QPointer<MemoListWidget> self(this);
  blink_->setStartValue(blinkValue_);
  blink_->setEndValue(target);
  blink_->setDuration(ms);
  connect(blink_, &QVariantAnimation::finished, this, [self, then] {
    if (!self) return;
    self->blink_->disconnect(SIGNAL(finished()));
    if (then) then();
  });
  blink_->start();
}

// Runs to 1, back to 0, then to 1 again, where the value stays.
void MemoListWidget::playBlinkAnimation() {
  QPointer<MemoListWidget> self(this);
  animateBlinkTo(1, [self] {
    if (!self) return;
    self->animateBlinkTo(0, [self] {
      if (self) self->animateBlinkTo(1, {});
    });
  });
}

// ---- Deletion ----

void MemoListWidget::deleteMemo(const MemoPtr& memo) {
  if (!memo) return;
  // A memo of a series deletes nothing until the user picks a choice in the dialog.
  if (memo->recurrenceGroupId) {
    showRecurringDeleteDialog(memo);
    return;
  }
  finishDeletion(memo->id, MemoDeletion::deleteMemo(memo, ops_));
}

void MemoListWidget::finishDeletion(const QString& memoId, QFuture<MemoDeletion::Result> deletion) {
  QPointer<MemoListWidget> self(this);
  // The continuation is tied to the application object, so the outcome is reported even after the
  // list is gone; everything after the error report needs the list.
  deletion.then(QCoreApplication::instance(), [self, memoId](QFuture<MemoDeletion::Result> f) {
    MemoDeletion::Result result;
    try {
      result = f.result();
    } catch (...) {
      // The card stays until the list is next built.
      reportError("deleteMemo", std::current_exception());
      return;
    }
    if (!self) return;
    // Clears the open strip before rebuilding, so no remaining card is shown as open.
    self->openSwipeMemoId_.reset();
    self->rebuild();
    if (result.calendarEventNotDeleted) {
      MessageBar::show(self, AppLocalizations::of(self).calendarEventNotDeleted());
    }
    emit self->deletionFinished(memoId);
  });
}

void MemoListWidget::showRecurringDeleteDialog(const MemoPtr& memo) {
  // An earlier dialog is closed so that only one choice is pending at a time.
  if (recurringDialog_) recurringDialog_->close();
  auto* dialog = new RecurringDeleteDialog(window());
  QPointer<MemoListWidget> self(this);
  // The choice uses ops_ as it stands when the user picks, not when the dialog opened.
  connect(dialog, &RecurringDeleteDialog::chosen, this, [self, memo](MemoDeletion::RecurringChoice choice) {
    if (!self) return;
    self->finishDeletion(memo->id, MemoDeletion::deleteRecurring(memo, choice, self->ops_));
  });
  recurringDialog_ = dialog;
  dialog->open();
}
