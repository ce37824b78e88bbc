/*
 * Hosts one day's timeline: an all-day band above a scroll area holding the canvas, plus a hover
 * card, a chain drawer laid over everything and a tap popup. rebuild() is the refresh path: it
 * reads the day from the store, splits it, lays out overlapping events, groups plain memos into
 * chains and hands each layer its part; it runs at construction, every 60 s tick, each setFields
 * and the first show. Canvas and band report hovers and taps through callbacks guarded by a
 * QPointer to this widget. Opening and closing the drawer share one animation whose range and
 * duration are recomputed from the panel's current progress, and closing_ marks a backward run.
 */
#include "ui/timeline/timeline_view_widget.h"

#include <QDebug>
#include <QEvent>
#include <QEasingCurve>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <exception>

#include "core/base/clock.h"
#include "core/store/boxwell_service.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/delay_scheduler.h"
#include "ui/timeline/event_layout.h"
#include "ui/timeline/timeline_all_day_band.h"
#include "ui/timeline/timeline_canvas.h"
#include "ui/timeline/timeline_drawer.h"
#include "ui/timeline/timeline_hover_preview.h"
#include "ui/timeline/timeline_layout.h"
#include "ui/timeline/timeline_preview_popup.h"

namespace {

// Compares only the calendar fields; the time of day is ignored.
bool sameDay(const DateTime& a, const DateTime& b) {
  return a.year() == b.year() && a.month() == b.month() && a.day() == b.day();
}

// A store error is logged and becomes an empty day, so rebuild still refreshes every layer.
QList<MemoPtr> readDay(const DateTime& date) {
  try {
    return BoxwellService::getMemosForDate(date);
  } catch (const std::exception& e) {
    qDebug().noquote() << "[TimelineViewWidget] getMemosForDate error:" << e.what();
    return {};
  }
}

// The memos of a fresh read that stand for the chain: the same ids, or a later version of one.
QList<MemoPtr> refreshChain(const QList<MemoPtr>& chain, const QList<MemoPtr>& day) {
  // ids holds the chain's own ids; origins holds each chain memo's originId, or its id when it has
  // none. A day memo is kept when its id is in ids or its originId is in origins: for chain memo
  // "a" without an origin, a newer memo with originId "a" is kept. The result follows the fresh
  // day's order.
  QSet<QString> ids, origins;
  for (const MemoPtr& m : chain) {
    ids.insert(m->id);
    origins.insert(m->originId.value_or(m->id));
  }
  QList<MemoPtr> out;
  for (const MemoPtr& m : day) {
    if (ids.contains(m->id) || (m->originId && origins.contains(*m->originId))) out.append(m);
  }
  return out;
}

}  // namespace

TimelineViewWidget::TimelineViewWidget(QWidget* parent, ViewEnv env) : QWidget(parent), env_(std::move(env)) {
  // The shown date starts as the same clock reading as now_, so the first rebuild shows today.
  now_ = Clock::now();
  fields_.date = now_;

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  band_ = new TimelineAllDayBand(this);
  band_->hide();
  column->addWidget(band_);

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->setWidgetResizable(true);
  // Created without a parent; setWidget reparents it to the scroll area, which then owns it.
  canvas_ = new TimelineCanvas();
  scroll_->setWidget(canvas_);
  // Neither viewport nor canvas fills its background, so this widget's background shows through.
  scroll_->viewport()->setAutoFillBackground(false);
  canvas_->setAutoFillBackground(false);
  column->addWidget(scroll_, 1);

  hover_ = new TimelineHoverPreview(this, env_);

  // Every callback checks this pointer first and does nothing once the widget is gone.
  QPointer<TimelineViewWidget> self(this);
  TimelineCanvas::Callbacks cc;
  cc.onHoverEnter = [self](const MemoPtr& m) {
    if (!self) return;
    QPointer<TimelineCanvas> canvas(self->canvas_);
    // The rect is handed over as a function so the card can ask for the hovered rect again later,
    // e.g. after a scroll; it yields an empty rect once the canvas is gone.
    self->hover_->enter(m, [canvas] { return canvas ? canvas->hoveredRectInWindow() : QRectF(); });
  };
  cc.onHoverExit = [self] { if (self) self->hover_->exit(); };
  cc.onTapMemo = [self](const MemoPtr& m) { if (self) self->showPreviewPopup(m); };
  cc.onTapCluster = [self](const QList<MemoPtr>& chain) { if (self) self->openDrawer(chain); };
  canvas_->setCallbacks(std::move(cc));

  TimelineAllDayBand::Callbacks bc;
  bc.onHoverEnter = [self](const MemoPtr& m) {
    if (!self) return;
    QPointer<TimelineAllDayBand> band(self->band_);
    self->hover_->enter(m, [band] { return band ? band->hoveredRectInWindow() : QRectF(); });
  };
  bc.onHoverExit = [self] { if (self) self->hover_->exit(); };
  bc.onTapMemo = [self](const MemoPtr& m) { if (self) self->showPreviewPopup(m); };
  band_->setCallbacks(std::move(bc));

  // After a scroll different content lies under the pointer, so hover is checked again and the
  // card follows its target.
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    canvas_->recheckHover();
    hover_->reposition();
  });

  scrollAnim_ = new QVariantAnimation(this);
  scrollAnim_->setDuration(TimelineLayout::kScrollMs);
  QEasingCurve easeOut(QEasingCurve::BezierSpline);
  // Control points (0,0) and (0.58,1) to end point (1,1) give an ease-out curve: fast start, slow
  // finish.
  easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  scrollAnim_->setEasingCurve(easeOut);
  connect(scrollAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    scroll_->verticalScrollBar()->setValue(qRound(v.toReal()));
  });

  drawer_ = new TimelineDrawer(this);
  drawer_->hide();
  drawer_->onScrimTap = [self] { if (self) self->closeDrawer(); };
  drawerAnim_ = new QVariantAnimation(this);
  drawerAnim_->setDuration(TimelineLayout::kDrawerMs);
  // This range and duration are replaced by openDrawer and closeDrawer before each run.
  drawerAnim_->setStartValue(0.0);
  drawerAnim_->setEndValue(1.0);
  connect(drawerAnim_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { drawer_->setProgress(v.toReal()); });
  // The chain is dropped once a closing run has brought the panel all the way out.
  connect(drawerAnim_, &QAbstractAnimation::stateChanged, this, [this](QAbstractAnimation::State state) {
    // A backward run that stops at time 0 has brought progress to 0. openDrawer and setFields
    // clear closing_ before calling stop(), so their stops never drop the chain here.
    if (state == QAbstractAnimation::Stopped && closing_ && drawerAnim_->currentTime() == 0) resetDrawer();
  });

  // One tick at a time: the next tick is scheduled only from inside the current one.
  scheduleTick();
  rebuild();
}

TimelineViewWidget::~TimelineViewWidget() {
  // The hover card and tap popup are closed while the widget and its members still exist.
  hover_->exit();
  if (popup_) popup_->close();
}

void TimelineViewWidget::setFields(Fields fields) {
  // Compared before fields_ is overwritten, otherwise the change could not be seen.
  const bool dateChanged = fields.date != fields_.date;
  fields_ = std::move(fields);
  if (dateChanged) {
    // The chain belongs to the day that was shown.
    closing_ = false;
    // Stopped first so a running animation cannot set the progress again after the reset.
    drawerAnim_->stop();
    resetDrawer();
  }
  rebuild();
  // Before the first show, showEvent does the scrolling; the 0 ms timer runs it after this call
  // has finished rebuilding.
  if (dateChanged && firstShown_) {
    env_.timers().schedule(this, 0, [this] {
      // Today scrolls to the current time with animation, any other day to 08:00.
      if (isToday()) scrollToNow(true);
      else scrollToMorning();
    });
  }
}

bool TimelineViewWidget::isToday() const { return sameDay(Clock::now(), fields_.date); }

void TimelineViewWidget::scheduleTick() {
  env_.timers().schedule(this, TimelineLayout::kClockTickMs, [this] {
    now_ = Clock::now();
    rebuild();
    scheduleTick();
  });
}

void TimelineViewWidget::rebuild() {
  // Colors are read again on every rebuild, so a theme change shows at the latest on the next
  // tick.
  applyColors();
  const QList<MemoPtr> day = readDay(fields_.date);
  TimelineLayout::DaySplit split = TimelineLayout::splitDay(day, fields_.showCalendarEvents);

  band_->setEvents(split.allDay);
  band_->setVisible(!split.allDay.isEmpty());

  TimelineCanvas::Content content;
  content.events.reserve(split.events.size());
  for (const MemoPtr& m : split.events) content.events.append(EventLayout::fromMemo(m));
  // Overlap layout needs the whole list of the day's blocks at once, since overlaps depend on all
  // of them.
  computeOverlapLayout(content.events);
  content.chains = TimelineLayout::groupMemosByInterval(split.plain);
  content.showNowLine = isToday();
  content.now = now_;
  canvas_->setContent(std::move(content));

  // The open drawer follows the store: its chain is replaced by the fresh versions of its memos.
  if (drawerMemos_) {
    // Show only memos that still exist; nothing is left to show when the whole chain is gone.
    drawerMemos_ = refreshChain(*drawerMemos_, day);
    drawer_->setMemos(fields_.date, *drawerMemos_);
    // The emptied list is already set, so the drawer slides out showing no memos.
    if (drawerMemos_->isEmpty()) closeDrawer();
  }
}

void TimelineViewWidget::applyColors() {
  colors_ = TimelineColors::from(AppTheme::current());
  canvas_->setColors(colors_);
  band_->setColors(colors_);
  drawer_->setColors(colors_);
  hover_->setColors(colors_);
}

qreal TimelineViewWidget::drawerProgress() const { return drawer_->progress(); }

void TimelineViewWidget::openDrawer(const QList<MemoPtr>& chain) {
  // An empty chain is ignored and leaves any open drawer as it is.
  if (chain.isEmpty()) return;
  closing_ = false;
  drawerAnim_->stop();
  // The drawer covers the canvas, so a pending or shown hover card is dismissed.
  hover_->exit();
  drawerMemos_ = chain;
  drawer_->setMemos(fields_.date, chain);
  drawer_->setGeometry(rect());
  drawer_->show();
  drawer_->raise();
  // Forward from where the panel is, at the speed of a full 250 ms run.
  const qreal v = drawer_->progress();
  drawerAnim_->setDirection(QAbstractAnimation::Forward);
  drawerAnim_->setStartValue(v);
  drawerAnim_->setEndValue(1.0);
  // Remaining time is proportional to the distance left: from progress 0.4 it runs 250 × 0.6 = 150
  // ms; at least 1 ms.
  drawerAnim_->setDuration(std::max(1, qRound(TimelineLayout::kDrawerMs * (1 - v))));
  drawerAnim_->start();
}

void TimelineViewWidget::closeDrawer() {
  // Nothing to close, or a close is already running.
  if (!drawerMemos_ || closing_) return;
  // Back from where the panel is; the memos stay shown until the panel is out.
  const qreal v = drawer_->progress();
  drawerAnim_->stop();
  // A panel already fully out is reset at once without animation.
  if (v <= 0) {
    resetDrawer();
    return;
  }
  closing_ = true;
  drawerAnim_->setDirection(QAbstractAnimation::Backward);
  drawerAnim_->setStartValue(0.0);
  drawerAnim_->setEndValue(v);
  // Running backward over 0..v starts the value at v and ends at 0 with currentTime 0, which the
  // stateChanged handler treats as a finished close. From 0.6 it takes 250 × 0.6 = 150 ms.
  drawerAnim_->setDuration(std::max(1, qRound(TimelineLayout::kDrawerMs * v)));
  drawerAnim_->start();

}

void TimelineViewWidget::resetDrawer() {
  closing_ = false;
  drawerMemos_.reset();
  drawer_->setMemos(fields_.date, {});
  drawer_->setProgress(0);
  drawer_->hide();
}

void TimelineViewWidget::showPreviewPopup(const MemoPtr& memo) {
  // A null memo opens nothing.
  if (!memo) return;
  hover_->exit();
  // Only one popup at a time; the old one closes and deletes itself.
  if (popup_) popup_->close();
  auto* popup = new TimelinePreviewPopup(memo, colors_, this);
  popup_ = popup;
  popup->present(this);
}

// Scroll targets need a shown widget with a viewport of real height; before that they would be
// computed from zero.
bool TimelineViewWidget::hasScrollPosition() const { return firstShown_ && scroll_->viewport()->height() > 0; }

void TimelineViewWidget::scrollTo(qreal target, bool animate) {
  // A running scroll animation is stopped so two runs never fight over the bar.
  scrollAnim_->stop();
  QScrollBar* bar = scroll_->verticalScrollBar();
  if (!animate) {
    bar->setValue(qRound(target));
    return;
  }
  scrollAnim_->setStartValue(static_cast<qreal>(bar->value()));
  scrollAnim_->setEndValue(target);
  scrollAnim_->start();
}

void TimelineViewWidget::scrollToNow(bool animate) {
  if (!hasScrollPosition()) return;
  // Uses now_ from the last refresh, not a fresh clock reading.
  const qreal target = TimelineLayout::scrollTargetForNow(now_, scroll_->viewport()->height(),
                                                          scroll_->verticalScrollBar()->maximum());
  scrollTo(target, animate);
}

void TimelineViewWidget::scrollToMorning() {
  if (!hasScrollPosition()) return;
  scrollTo(TimelineLayout::scrollTargetForMorning(scroll_->verticalScrollBar()->maximum()), true);
}

void TimelineViewWidget::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Only the first show scrolls; later shows keep the user's position.
  if (firstShown_) return;
  firstShown_ = true;
  // The first frame jumps to the current time of day, whatever day is shown.
  now_ = Clock::now();
  rebuild();
  // The first jump is immediate and runs once the layout has been given a turn of the event loop.
  env_.timers().schedule(this, 0, [this] { scrollToNow(false); });
}

void TimelineViewWidget::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The drawer always covers the whole widget, and the card follows its target.
  drawer_->setGeometry(rect());
  hover_->reposition();
}

void TimelineViewWidget::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // Palette or style changes update colors without reading the day again.
  if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) applyColors();
}

// Null once the popup has closed and deleted itself.
TimelinePreviewPopup* TimelineViewWidget::previewPopup() const { return popup_.data(); }
