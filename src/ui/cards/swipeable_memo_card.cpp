/*
 * A memo card in the list: a face holding the memo's content, which the user can drag sideways
 * over a delete strip lying under its right edge. All behaviour is driven by Fields handed in by
 * the list. setFields swaps them in, rebuilds the content only when the memo's stored form
 * changed, and brings the swipe position and highlight in line with them. The face's events reach
 * the card through an event filter, which paints the face, turns left-button moves into drags
 * through dragUpdate and dragEnd, and opens the context menu. offset_ is the target position;
 * shownOffset_ follows it through the slide animation and is what placeLayers uses to place face
 * and strip.
 */
#include "ui/cards/swipeable_memo_card.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFutureWatcher>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtMath>
#include <cmath>

#include "ui/l10n/app_localizations.h"
#include "core/base/futures.h"
#include "core/webrtc/webrtc_protocol.h"
#include "core/webrtc/webrtc_service.h"
#include "ui/kit/app_theme.h"
#include "ui/cards/calendar_event_body.h"
#include "ui/cards/link_card_widget.h"
#include "ui/cards/markdown_memo_body.h"
#include "ui/cards/media/memo_audio_list.h"
#include "ui/cards/memo_card_state.h"
#include "ui/cards/media/memo_file_list.h"
#include "ui/cards/media/memo_image_grid.h"
#include "ui/cards/memo_text_view.h"
#include "ui/cards/media/memo_video_grid.h"
#include "ui/kit/icons/icons.h"
#include "ui/kit/message_bar.h"
#include "ui/cards/quoted_memo_header.h"

namespace {

constexpr int kCornerRadius = 8;
constexpr int kGapBelow = 8;
constexpr int kFacePadding = 12;
constexpr int kMinFaceWidth = 80;
constexpr int kMenuIconSize = 20;

// One process-wide handler, set with setLightImpactHandler and called when a swipe ends in a
// quote; while it is empty nothing is called.
std::function<void()>& lightImpactHandler() {
  static std::function<void()> handler;
  return handler;
}

// Callbacks are copied before they run: the list may hand the card new fields meanwhile.
void run(std::function<void()> callback) {
  if (callback) callback();
}

QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

bool sameOptional(const std::optional<DateTime>& a, const std::optional<DateTime>& b) { return a == b; }

// Whether two reads of one memo id show the same thing (the store hands out new objects on
// every read, and a memo may be changed in place by sync or a calendar pull).
bool sameStoredForm(const Memo& a, const Memo& b) {
  // Compares every stored field; when all match, setFields keeps the built content and only hands
  // the card state the new object.
  return a.id == b.id && a.date == b.date && a.timestamp == b.timestamp && a.content == b.content &&
         a.createdAt == b.createdAt && sameOptional(a.updatedAt, b.updatedAt) && a.imagePaths == b.imagePaths &&
         a.calendarEventId == b.calendarEventId && sameOptional(a.eventEndTime, b.eventEndTime) &&
         a.videoPaths == b.videoPaths && a.audioPaths == b.audioPaths &&
         a.encryptedSegments == b.encryptedSegments && a.eventLocation == b.eventLocation &&
         a.securedMediaIndices == b.securedMediaIndices && a.filePaths == b.filePaths &&
         a.quotedMemoId == b.quotedMemoId && sameOptional(a.quotedMemoDate, b.quotedMemoDate) &&
         a.quotedMemoPreview == b.quotedMemoPreview && a.linkCardUrls == b.linkCardUrls &&
         a.originId == b.originId && a.mdFilePath == b.mdFilePath && a.recurrenceGroupId == b.recurrenceGroupId &&
         a.recurrenceRule == b.recurrenceRule && a.eventTimezone == b.eventTimezone;
}

}  // namespace

// ---- Pure rules ----

SwipeableMemoCard::DragEnd SwipeableMemoCard::dragEndAction(double offset) {
  // Checked top down: above the quote threshold quotes, from the open threshold up closes, and
  // anything lower leaves the card open. Only the final offset counts, not where the drag began.
  if (offset > kQuoteThreshold) return DragEnd::quote;
  if (offset >= kOpenThreshold) return DragEnd::close;
  return DragEnd::open;
}

double SwipeableMemoCard::clampOffset(double offset) {
  // A NaN offset would pass through qBound unchanged, so it is mapped to the closed position
  // first.
  if (std::isnan(offset)) return 0;
  return qBound(kMinOffset, offset, kMaxOffset);
}

QList<SwipeableMemoCard::MenuItem> SwipeableMemoCard::menuItems(bool canEdit, bool webConnected) {
  // Order is edit, quote, send to web, delete; with canEdit false and no web connection the list
  // holds only quote and delete.
  QList<MenuItem> items;
  if (canEdit) items.push_back(MenuItem::edit);
  items.push_back(MenuItem::quote);
  if (webConnected) items.push_back(MenuItem::sendToWeb);
  items.push_back(MenuItem::delete_);
  return items;
}

bool SwipeableMemoCard::isSameDay(const Memo& memo) {
  // Compares the local calendar day the memo is filed under with the local day of the moment it
  // was written.
  const DateTime::Fields d = memo.date.toLocal().fields();
  const DateTime::Fields t = memo.timestamp.toLocal().fields();
  return d.year == t.year && d.month == t.month && d.day == t.day;
}

QString SwipeableMemoCard::timeText(const Memo& memo) {
  // A memo written on its own day shows only the written time, for example 09:05; otherwise it
  // shows the creation moment in full as year.month.day hour:minute, every part but the year
  // padded to two digits.
  if (isSameDay(memo)) {
    const DateTime::Fields t = memo.timestamp.toLocal().fields();
    return twoDigits(t.hour) + QLatin1Char(':') + twoDigits(t.minute);
  }
  const DateTime::Fields c = memo.createdAt.toLocal().fields();
  return QStringLiteral("%1.%2.%3 %4:%5")
      .arg(QString::number(c.year), twoDigits(c.month), twoDigits(c.day), twoDigits(c.hour), twoDigits(c.minute));
}

void SwipeableMemoCard::setLightImpactHandler(std::function<void()> handler) {
  lightImpactHandler() = std::move(handler);
}

// ---- The card ----

SwipeableMemoCard::SwipeableMemoCard(Fields fields, QWidget* parent)
    : QWidget(parent), fields_(std::move(fields)) {
  setObjectName(QStringLiteral("memoCard"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);

  // Every content widget built below shares this state; it gets the memo and the two callbacks the
  // content needs, and setFields keeps them current.
  state_ = new MemoCardState(fields_.memo, this);
  state_->onQuoteNavigate = fields_.onQuoteNavigate;
  state_->onOpenMedia = fields_.onOpenMedia;

  strip_ = new QToolButton(this);
  strip_->setObjectName(QStringLiteral("deleteStrip"));
  strip_->setAutoRaise(false);
  strip_->setFocusPolicy(Qt::NoFocus);
  strip_->setIconSize(QSize(24, 24));
  connect(strip_, &QToolButton::clicked, this, [this] {
    run(fields_.onDelete);
  });

  face_ = new QWidget(this);
  face_->setObjectName(QStringLiteral("memoCardFace"));
  // The card filters the face's events, so painting and gestures on the face are handled in
  // eventFilter rather than in a face subclass.
  face_->installEventFilter(this);
  faceLayout_ = new QVBoxLayout(face_);
  faceLayout_->setContentsMargins(kFacePadding, kFacePadding, kFacePadding, kFacePadding);
  faceLayout_->setSpacing(0);

  slide_ = new QVariantAnimation(this);
  slide_->setDuration(kSlideMs);
  slide_->setEasingCurve(QEasingCurve::OutCubic);
  // The animation moves only the drawn position; offset_ already holds where it will end.
  connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    shownOffset_ = v.toDouble();
    placeLayers();
  });

  buildContent();
  applyColors();
  // The list may build a card that it already holds as open (its chunk was built again).
  if (fields_.isSwipeOpen) setOffset(kMinOffset, false);
  followHighlight();
}

SwipeableMemoCard::~SwipeableMemoCard() = default;

void SwipeableMemoCard::setFields(Fields fields) {
  // old keeps the previous fields so the memo, swipe state and reset counter can be compared after
  // the swap.
  const Fields old = std::move(fields_);
  fields_ = std::move(fields);

  // Pointer comparison: a new object for the same memo passes here, and sameStoredForm then
  // decides whether the content is rebuilt; a change to or from no memo always rebuilds.
  if (fields_.memo != old.memo) {
    const bool rebuild = !old.memo || !fields_.memo || !sameStoredForm(*old.memo, *fields_.memo);
    state_->setMemo(fields_.memo);
    if (rebuild) buildContent();
  }
  state_->onQuoteNavigate = fields_.onQuoteNavigate;
  state_->onOpenMedia = fields_.onOpenMedia;

  // Only a disagreement between the flag and the offset moves the face; an open card resting at
  // some nonzero offset is left where it is.
  if (fields_.isSwipeOpen && offset_ == 0) {
    setOffset(kMinOffset, true);
  } else if (!fields_.isSwipeOpen && offset_ != 0) {
    setOffset(0, true);
  }
  // A change of the counter from the list also hides any segments the user had revealed.
  if (fields_.swipeResetCounter != old.swipeResetCounter) state_->clearRevealed();

  followHighlight();
  // A card that turns read-only drops any gesture in progress, so a later move or release is not
  // taken as part of a drag.
  if (fields_.readOnly) {
    pressed_ = false;
    dragging_ = false;
  }
  face_->update();
}

void SwipeableMemoCard::followHighlight() {
  // The face repaints on every step of the highlight animation, and only while the card is
  // highlighted; the previous animation is disconnected first, so one card never follows two.
  QVariantAnimation* wanted = fields_.isHighlighted ? fields_.highlightAnimation : nullptr;
  if (watchedHighlight_ == wanted) return;
  if (watchedHighlight_) disconnect(watchedHighlight_, nullptr, face_, nullptr);
  watchedHighlight_ = wanted;
  if (wanted) connect(wanted, &QVariantAnimation::valueChanged, face_, qOverload<>(&QWidget::update));
}

void SwipeableMemoCard::buildContent() {
  if (content_) {
    faceLayout_->removeWidget(content_);
    content_->hide();
    // Hidden at once and freed later by the event loop, so a child still inside an event handler
    // is not deleted under it.
    content_->deleteLater();
    content_ = nullptr;
  }
  const MemoPtr& memo = fields_.memo;
  content_ = new QWidget(face_);
  content_->setObjectName(QStringLiteral("memoCardContent"));
  auto* col = new QVBoxLayout(content_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  faceLayout_->addWidget(content_);
  // A card without a memo keeps an empty content widget.
  if (!memo) return;

  // A calendar event or a markdown-file memo gets only its own body; the quote header, time, media
  // and link parts belong to plain memos.
  if (memo->calendarEventId) {
    col->addWidget(new CalendarEventBody(state_, content_));
  } else if (memo->mdFilePath) {
    col->addWidget(new MarkdownMemoBody(state_, content_));
  } else {
    const bool hasText = !memo->content.isEmpty();
    const bool hasImages = !memo->imagePaths.isEmpty();
    const bool hasVideos = !memo->videoPaths.isEmpty();
    const bool hasAudio = !memo->audioPaths.isEmpty();
    if (memo->quotedMemoId) col->addWidget(new QuotedMemoHeader(state_, content_));
    auto* time = new QLabel(timeText(*memo), content_);
    time->setObjectName(QStringLiteral("memoTime"));
    time->setTextFormat(Qt::PlainText);
    col->addWidget(time);
    col->addSpacing(4);
    if (hasText) col->addWidget(new MemoTextView(state_, content_));
    if (hasImages) {
      // Each part after the first gets 8 pixels above it: a memo with no text, with images and
      // with audio shows the images first with no gap and the audio 8 below them.
      if (hasText) col->addSpacing(8);
      col->addWidget(new MemoImageGrid(state_, content_));
    }
    if (hasVideos) {
      if (hasText || hasImages) col->addSpacing(8);
      col->addWidget(new MemoVideoGrid(state_, content_));
    }
    if (hasAudio) {
      if (hasText || hasImages || hasVideos) col->addSpacing(8);
      col->addWidget(new MemoAudioList(state_, content_));
    }
    if (!memo->filePaths.isEmpty()) {
      if (hasText || hasImages || hasVideos || hasAudio) col->addSpacing(8);
      col->addWidget(new MemoFileList(state_, content_));
    }
    if (!memo->linkCardUrls.isEmpty()) {
      // Link cards are spaced from text or from any media as hasMedia reports it, and each card is
      // followed by 6 pixels.
      if (hasText || memo->hasMedia()) col->addSpacing(8);
      for (const QString& url : memo->linkCardUrls) {
        col->addWidget(new LinkCardWidget(state_, url, content_));
        col->addSpacing(6);
      }
    }
  }
  applyColors();
  content_->show();
  // The list must ask for the card's height again now that its content differs.
  updateGeometry();
}

void SwipeableMemoCard::applyColors() {
  const ThemeColors& c = AppTheme::current();
  // The strip is drawn inverted: filled in the ink colour, with the bin in the surface colour.
  strip_->setStyleSheet(QStringLiteral("QToolButton#deleteStrip { background: %1; border: none; }").arg(c.onSurface.name()));
  strip_->setIcon(Icons::icon(Icons::Name::bin, c.surface, 24));
  if (!content_) return;
  // Only a direct child of content_ named memoTime is restyled, which is the time label of a plain
  // memo.
  if (auto* time = content_->findChild<QLabel*>(QStringLiteral("memoTime"), Qt::FindDirectChildrenOnly)) {
    QFont f = time->font();
    f.setPixelSize(12);
    f.setWeight(QFont::Medium);
    time->setFont(f);
    QPalette p = time->palette();
    p.setColor(QPalette::WindowText, c.onSurfaceVariant);
    time->setPalette(p);
  }
  // A memo filed under another day than the one it was written on selects in a muted colour.
  QPalette p = content_->palette();
  if (fields_.memo && !isSameDay(*fields_.memo)) {
    QColor sel = c.onSurface;
    sel.setAlphaF(0.3);
    p.setColor(QPalette::Highlight, sel);
  } else {
    // Falls back to the card's own highlight, so a memo moved back to its own day loses the muted
    // colour.
    p.setColor(QPalette::Highlight, palette().color(QPalette::Highlight));
  }
  content_->setPalette(p);
}

int SwipeableMemoCard::heightForWidth(int width) const {
  // Narrower widths are measured at the minimum face width, the same width placeLayers gives the
  // face; a request for 50 is measured at 80.
  const int w = qMax(width, kMinFaceWidth);
  const int face = faceLayout_->hasHeightForWidth() ? faceLayout_->totalHeightForWidth(w)
                                                    : faceLayout_->totalSizeHint().height();
  // The gap below counts toward the card's height but lies outside its mask and its face.
  return face + kGapBelow;
}

QSize SwipeableMemoCard::sizeHint() const {
  const QSize face = faceLayout_->totalSizeHint();
  return {qMax(face.width(), kMinFaceWidth), heightForWidth(qMax(face.width(), kMinFaceWidth))};
}

QSize SwipeableMemoCard::minimumSizeHint() const {
  return {kMinFaceWidth, faceLayout_->totalMinimumSize().height() + kGapBelow};
}

void SwipeableMemoCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The mask rounds the corners of the visible part and leaves the gap below the card see-through.
  const int h = qMax(0, height() - kGapBelow);
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, width(), h), kCornerRadius, kCornerRadius);
  setMask(QRegion(path.toFillPolygon().toPolygon()));
  placeLayers();
}

void SwipeableMemoCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
    applyColors();
    face_->update();
  }
}

void SwipeableMemoCard::placeLayers() {
  const int h = qMax(0, height() - kGapBelow);
  const int faceX = qRound(shownOffset_);
  // The face is shifted by the drawn offset and is never narrower than the minimum face width,
  // even inside a narrower card.
  face_->setGeometry(faceX, 0, qMax(width(), kMinFaceWidth), h);
  // The delete layer follows the face to the right and stays put when it is pulled left.
  strip_->setGeometry(width() - kStripWidth + qRound(qMax(shownOffset_, 0.0)), 0, kStripWidth, h);
  // Raised so the face covers the strip wherever they overlap.
  face_->raise();
  face_->update();
}

void SwipeableMemoCard::setOffset(double offset, bool animated) {
  offset_ = clampOffset(offset);
  // Any running slide is stopped first, so a new target never competes with an old one.
  slide_->stop();
  // Only a visible card whose drawn position differs animates; otherwise it jumps straight to the
  // clamped target.
  if (animated && isVisible() && shownOffset_ != offset_) {
    slide_->setStartValue(shownOffset_);
    slide_->setEndValue(offset_);
    slide_->start();
  } else {
    shownOffset_ = offset_;
    placeLayers();
  }
}

void SwipeableMemoCard::dragUpdate(double dx) {
  if (fields_.readOnly) return;
  // dx is added to the target rather than to the drawn position, and the sum is clamped, so
  // dragging beyond the limits stops at them.
  setOffset(offset_ + dx, false);
}

void SwipeableMemoCard::dragEnd() {
  pressed_ = false;
  dragging_ = false;
  if (fields_.readOnly) return;
  // onQuote may remove the card from the list and delete it; self tells whether the card still
  // exists before it is touched again.
  QPointer<SwipeableMemoCard> self(this);
  switch (dragEndAction(offset_)) {
    case DragEnd::quote:
      if (lightImpactHandler()) lightImpactHandler()();
      run(fields_.onQuote);
      if (!self) return;
      // Quoting also closes the card, and the list is told of the close as well.
      setOffset(0, true);
      run(fields_.onSwipeClose);
      break;
    case DragEnd::close:
      setOffset(0, true);
      run(fields_.onSwipeClose);
      break;
    case DragEnd::open:
      setOffset(kMinOffset, true);
      run(fields_.onSwipeOpen);
      break;
  }
}

void SwipeableMemoCard::paintFace() {
  const ThemeColors& c = AppTheme::current();
  QColor background;
  if (fields_.isHighlighted && fields_.highlightAnimation) {
    background = fields_.highlightAnimation->currentValue().value<QColor>();
  }
  // Without a highlight colour, a memo filed under another day is painted in the highest
  // surface-container colour and all others in the surface colour.
  if (!background.isValid()) {
    background = (fields_.memo && !isSameDay(*fields_.memo)) ? c.surfaceContainerHighest : c.surface;
  }
  // The right corners are square while the face is pulled left, so its edge meets the strip
  // without a rounded notch.
  const double right = offset_ < 0 ? 0 : kCornerRadius;
  // Inset by half a pixel on every side, so the 1-pixel outline lies inside the face and is not
  // cut off at its edge.
  const QRectF r = QRectF(face_->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.moveTo(r.left() + kCornerRadius, r.top());
  path.lineTo(r.right() - right, r.top());
  if (right > 0) path.arcTo(QRectF(r.right() - 2 * right, r.top(), 2 * right, 2 * right), 90, -90);
  path.lineTo(r.right(), r.bottom() - right);
  if (right > 0) path.arcTo(QRectF(r.right() - 2 * right, r.bottom() - 2 * right, 2 * right, 2 * right), 0, -90);
  path.lineTo(r.left() + kCornerRadius, r.bottom());
  path.arcTo(QRectF(r.left(), r.bottom() - 2 * kCornerRadius, 2 * kCornerRadius, 2 * kCornerRadius), 270, -90);
  path.lineTo(r.left(), r.top() + kCornerRadius);
  path.arcTo(QRectF(r.left(), r.top(), 2 * kCornerRadius, 2 * kCornerRadius), 180, -90);
  path.closeSubpath();
  QPainter p(face_);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(c.onSurface, 1));
  p.setBrush(background);
  p.drawPath(path);
}

QMenu* SwipeableMemoCard::createContextMenu() {
  if (fields_.readOnly) return nullptr;
  const AppLocalizations& t = AppLocalizations::of(this);
  const ThemeColors& c = AppTheme::current();
  // The menu has no parent, so the caller owns it; showContextMenuAt makes it delete itself on
  // close.
  auto* menu = new QMenu();
  menu->setObjectName(QStringLiteral("memoCardMenu"));
  menu->setPalette(AppTheme::menuPalette(c));
  menu->setStyleSheet(QStringLiteral("QMenu::item { padding: 14px 20px 14px 8px; }"));
  const bool webConnected = WebRTCService::stateNotifier().value() == WebRTCState::connected;
  // The actions check self because the menu may still be open after the card has been deleted.
  QPointer<SwipeableMemoCard> self(this);
  // Edit is offered only when an edit callback was handed in.
  for (MenuItem item : menuItems(static_cast<bool>(fields_.onEdit), webConnected)) {
    QAction* action = nullptr;
    switch (item) {
      case MenuItem::edit:
        action = menu->addAction(Icons::icon(Icons::Name::edit, c.menuText, kMenuIconSize), t.edit());
        connect(action, &QAction::triggered, this, [self] {
          if (self) run(self->fields_.onEdit);
        });
        break;
      case MenuItem::quote:
        action = menu->addAction(Icons::icon(Icons::Name::quote, c.menuText, kMenuIconSize), t.quote());
        connect(action, &QAction::triggered, this, [self] {
          if (self) run(self->fields_.onQuote);
        });
        break;
      case MenuItem::sendToWeb:
        action = menu->addAction(Icons::icon(Icons::Name::globe, c.menuText, kMenuIconSize), t.sendToWeb());
        connect(action, &QAction::triggered, this, [self] {
          if (self) self->sendToWeb();
        });
        break;
      case MenuItem::delete_:
        action = menu->addAction(Icons::icon(Icons::Name::bin, c.menuText, kMenuIconSize), t.delete_());
        connect(action, &QAction::triggered, this, [self] {
          if (self) run(self->fields_.onDelete);
        });
        break;
    }
    // Each action carries its MenuItem as data, so actions can be told apart without their
    // localized text.
    action->setData(static_cast<int>(item));
  }
  return menu;
}

void SwipeableMemoCard::showContextMenuAt(const QPoint& globalPos) {
  QMenu* menu = createContextMenu();
  if (!menu) return;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPos);
}

void SwipeableMemoCard::sendToWeb() {
  const MemoPtr memo = fields_.memo;
  if (!memo) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  // Memos that cannot be sent are refused with a message before any sending starts.
  if (!WebRTCProtocol::canSendToWeb(*memo)) {
    MessageBar::show(this, t.securedMemoNotSendable());
    return;
  }
  QPointer<SwipeableMemoCard> self(this);
  QFuture<bool> sending;
  try {
    sending = WebRTCService::sendMemo(*memo);
  } catch (...) {
    return;  // a send that fails shows nothing
  }
  // Success is shown only when the memo reached a web page and the card is still shown.
  auto* watcher = new QFutureWatcher<bool>(this);
  // The watcher is parented to the card and frees itself after one result; a failed send yields
  // false and shows nothing.
  connect(watcher, &QFutureWatcher<bool>::finished, this, [self, watcher, memo] {
    watcher->deleteLater();
    if (Futures::resultOr(watcher->future(), false) && self) MessageBar::show(self, AppLocalizations::of(self).sendToWeb());
  });
  watcher->setFuture(sending);
}

bool SwipeableMemoCard::eventFilter(QObject* watched, QEvent* event) {
  if (watched != face_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Paint:
      paintFace();
      return true;
    case QEvent::LayoutRequest:
      // The card's size hint follows the face's layout, so a change inside the face is passed up;
      // returning false lets the face still handle the event itself.
      updateGeometry();
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (fields_.readOnly) return false;
      if (me->button() == Qt::LeftButton) {
        // A press only arms a possible drag; dragging starts with the move that crosses the
        // threshold.
        pressed_ = true;
        dragging_ = false;
        pressPos_ = me->globalPosition();
        lastPos_ = pressPos_;
        me->accept();
        return true;
      }
      if (me->button() == Qt::RightButton) {
        // A right press is taken so it does not reach the parents; the menu comes from the
        // ContextMenu event that follows.
        me->accept();
        return true;
      }
      return false;
    }
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (fields_.readOnly || !pressed_ || !(me->buttons() & Qt::LeftButton)) return false;
      const QPointF pos = me->globalPosition();
      if (!dragging_) {
        const QPointF total = pos - pressPos_;
        // The drag starts once horizontal travel reaches the platform drag distance and exceeds
        // vertical travel; with a distance of 10, moving 12 right and 3 down starts it, while 12
        // right and 15 down does not.
        if (std::abs(total.x()) >= QApplication::startDragDistance() && std::abs(total.x()) > std::abs(total.y())) {
          dragging_ = true;
          // The first update passes the whole travel since the press, so the face catches up with
          // the pointer at once.
          dragUpdate(total.x());
        }
      } else {
        dragUpdate(pos.x() - lastPos_.x());
      }
      lastPos_ = pos;
      me->accept();
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (fields_.readOnly) return false;
      if (me->button() == Qt::LeftButton) {
        if (dragging_) {
          dragEnd();
          me->accept();
          return true;
        }
        // A plain tap on the face has no action of its own: it goes on to the list.
        pressed_ = false;
        // Returning true keeps the face from seeing the release, while the ignored flag lets Qt
        // pass it on to the parents.
        me->ignore();
        return true;
      }
      return false;
    }
    case QEvent::ContextMenu: {
      // Wherever the card is right-clicked (its text passes the event on unless it has a
      // selection of its own to offer), or the menu key is pressed.
      if (fields_.readOnly) return false;
      showContextMenuAt(static_cast<QContextMenuEvent*>(event)->globalPos());
      event->accept();
      return true;
    }
    default:
      return QWidget::eventFilter(watched, event);
  }
}
