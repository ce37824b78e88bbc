/*
 * Shows a hover card after a delay. enter bumps a generation counter, hides any current card and
 * schedules a callback. That callback shows the card only if no later enter or exit has bumped the
 * counter again. The card is a child of the host's window, so it can reach past the canvas. Its
 * position comes from the target function, which is called again on every reposition.
 */
#include "ui/timeline/timeline_hover_preview.h"

#include <QWidget>

#include "ui/kit/delay_scheduler.h"
#include "ui/timeline/timeline_hover_card.h"
#include "ui/timeline/timeline_layout.h"

TimelineHoverPreview::TimelineHoverPreview(QWidget* host, ViewEnv env)
    : QObject(host), host_(host), env_(std::move(env)) {}

TimelineHoverPreview::~TimelineHoverPreview() { hideOverlay(); }

void TimelineHoverPreview::enter(const MemoPtr& memo, std::function<QRectF()> target) {
  ++generation_;  // cancels a pending delay
  hideOverlay();
  memo_ = memo;
  target_ = std::move(target);
  pending_ = true;
  const quint64 gen = generation_;
  env_.timers().schedule(this, TimelineLayout::kHoverDelayMs, [this, gen] {
    if (gen != generation_) return;
    pending_ = false;
    showOverlay();
  });
}

void TimelineHoverPreview::exit() {
  ++generation_;
  pending_ = false;
  hideOverlay();
  memo_.reset();
  target_ = nullptr;
}

void TimelineHoverPreview::showOverlay() {
  // Nothing is shown if a card already exists, the host is gone, or exit cleared the memo or
  // target.
  if (card_ || !host_ || !memo_ || !target_) return;
  QWidget* window = host_->window();
  if (!window || !host_->isVisible()) return;
  const QRectF target = target_();
  // An empty target means the view has no geometry yet, so no card is created.
  if (target.isEmpty()) return;
  auto* card = new TimelineHoverCard(memo_, colors_, window);
  card_ = card;
  reposition();
}

void TimelineHoverPreview::reposition() {
  if (!card_ || !target_ || !host_) return;
  const QRectF target = target_();
  if (target.isEmpty()) {
    card_->hide();
    return;
  }
  // The card goes to the right of the target or above it, depending on the room left in the host
  // window's width.
  const QPointF topLeft = TimelineLayout::hoverCardTopLeft(target, card_->size(), host_->window()->width());
  card_->move(topLeft.toPoint());
  card_->show();
  card_->raise();
}

void TimelineHoverPreview::hideOverlay() {
  if (card_) {
    card_->hide();
    // Destruction is deferred to the event loop. card_ is a QPointer, so it also reads null if the
    // card dies some other way.
    card_->deleteLater();
  }
  card_ = nullptr;
}

TimelineHoverCard* TimelineHoverPreview::card() const { return card_.data(); }
