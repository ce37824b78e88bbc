/*
 * Draws a strip of the day's all-day events: a label line, then one full-width rounded chip per
 * event stacked downward. Painting, sizing and hit-testing all take chip positions from chipRect,
 * so the chip that is drawn is the chip that is clicked. Hover is an index into events_, reported
 * through the enter and exit callbacks, and setEvents carries it over to the same memo id when the
 * list is replaced.
 */
#include "ui/timeline/timeline_all_day_band.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/l10n/app_localizations.h"
#include "ui/timeline/timeline_layout.h"

namespace {

constexpr qreal kInsetX = 12;
constexpr qreal kInsetY = 6;
constexpr qreal kLabelGap = 2;
constexpr qreal kChipGap = 2;

QFont labelFont(const QFont& base) {
  QFont f = base;
  f.setPixelSize(10);
  f.setWeight(QFont::Medium);
  return f;
}

QFont chipFont(const QFont& base) {
  QFont f = base;
  f.setPixelSize(12);
  return f;
}

}  // namespace

// Mouse tracking delivers moves without a button held, which hover needs; the layout sets the
// width, while setFixedHeight sets the height.
TimelineAllDayBand::TimelineAllDayBand(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void TimelineAllDayBand::setEvents(const QList<MemoPtr>& events) {
  // The id is read before events_ is replaced, since hovered_ indexes the old list.
  const QString hoveredId = hovered_ >= 0 && hovered_ < events_.size() ? events_[hovered_]->id : QString();
  events_ = events;
  hovered_ = -1;
  for (int i = 0; i < events_.size(); ++i) {
    if (!hoveredId.isEmpty() && events_[i]->id == hoveredId) hovered_ = i;
  }
  // Exit fires only when the hovered memo is gone; if it is still listed, no callback fires, even
  // at a new index.
  if (!hoveredId.isEmpty() && hovered_ < 0 && callbacks_.onHoverExit) callbacks_.onHoverExit();
  setFixedHeight(sizeHint().height());
  updateGeometry();
  update();
}

void TimelineAllDayBand::setColors(const TimelineColors& colors) {
  colors_ = colors;
  update();
}

qreal TimelineAllDayBand::labelHeight() const { return QFontMetricsF(labelFont(font())).height(); }

qreal TimelineAllDayBand::chipHeight() const { return 4 + QFontMetricsF(chipFont(font())).height() + 4; }

QSize TimelineAllDayBand::sizeHint() const {
  // For example, a 13 px label and 23 px chips give two events 6 + 13 + 2 + 2 × 25 + 6 = 77 px,
  // rounded up.
  const qreal h = kInsetY + labelHeight() + kLabelGap + events_.size() * (chipHeight() + kChipGap) + kInsetY;
  return QSize(200, static_cast<int>(std::ceil(h)));
}

QRectF TimelineAllDayBand::chipRect(int index) const {
  const qreal top = kInsetY + labelHeight() + kLabelGap + index * (chipHeight() + kChipGap);
  // The width drops to 0, not below, when the band is narrower than both insets.
  return QRectF(kInsetX, top, std::max<qreal>(0, width() - 2 * kInsetX), chipHeight());
}

int TimelineAllDayBand::chipAt(const QPointF& pos) const {
  for (int i = 0; i < events_.size(); ++i) {
    if (chipRect(i).contains(pos)) return i;
  }
  return -1;
}

QRectF TimelineAllDayBand::hoveredRectInWindow() const {
  if (hovered_ < 0 || hovered_ >= events_.size() || !window()) return QRectF();
  const QRectF r = chipRect(hovered_);
  return QRectF(QPointF(mapTo(window(), QPoint(0, 0))) + r.topLeft(), r.size());
}

void TimelineAllDayBand::setHovered(int index) {
  if (index == hovered_) return;
  // The old chip's exit is reported before the new chip's enter.
  if (hovered_ >= 0 && callbacks_.onHoverExit) callbacks_.onHoverExit();
  hovered_ = index;
  if (index >= 0 && callbacks_.onHoverEnter) callbacks_.onHoverEnter(events_[index]);
}

void TimelineAllDayBand::mouseMoveEvent(QMouseEvent* e) { setHovered(chipAt(e->position())); }

void TimelineAllDayBand::mouseReleaseEvent(QMouseEvent* e) {
  // A tap is decided on release alone, by the chip under the pointer at that moment.
  if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
  const int index = chipAt(e->position());
  if (index >= 0 && callbacks_.onTapMemo) {
    // The pointer is copied first, so it outlives a callback that replaces events_.
    const MemoPtr memo = events_[index];
    callbacks_.onTapMemo(memo);
  }
}

void TimelineAllDayBand::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  setHovered(-1);
}

void TimelineAllDayBand::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::FontChange || e->type() == QEvent::LanguageChange) {
    setFixedHeight(sizeHint().height());
    update();
  }
}

void TimelineAllDayBand::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), colors_.surfaceContainerLow);
  p.setPen(QPen(colors_.outlineVariant, 0.5));
  // The 0.5 px rule is centred 0.25 px above the bottom, so all of it falls inside the widget.
  p.drawLine(QPointF(0, height() - 0.25), QPointF(width(), height() - 0.25));

  const qreal innerWidth = std::max<qreal>(0, width() - 2 * kInsetX);
  p.setFont(labelFont(font()));
  p.setPen(colors_.onSurfaceVariant);
  p.drawText(QRectF(kInsetX, kInsetY, innerWidth, labelHeight()), Qt::AlignLeft | Qt::AlignTop,
             AppLocalizations::of(this).allDay());

  const QFont f = chipFont(font());
  const QFontMetricsF fm(f);
  p.setFont(f);
  for (int i = 0; i < events_.size(); ++i) {
    const QRectF chip = chipRect(i);
    QPainterPath shape;
    shape.addRoundedRect(chip, 8, 8);
    p.fillPath(shape, colors_.block);
    const qreal textWidth = std::max<qreal>(0, chip.width() - 16);
    // Only the first line of the masked content is shown, elided to the chip's width minus 8 px on
    // each side.
    const QString title = TimelineLayout::firstLine(TimelineLayout::maskedContent(events_[i]->content));
    p.setPen(colors_.blockText);
    p.drawText(QRectF(chip.left() + 8, chip.top() + 4, textWidth, fm.height()), Qt::AlignLeft | Qt::AlignTop,
               fm.elidedText(title, Qt::ElideRight, textWidth));
  }
}
