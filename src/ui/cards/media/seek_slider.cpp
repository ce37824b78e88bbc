/*
 * Draws a horizontal position slider and turns presses and drags into values from 0 to the
 * maximum. The track is inset by the halo radius on both sides so the halo is never clipped.
 * valueAt maps a pointer x onto that track, and paintEvent maps the value back to a thumb
 * position. Values set through setValue only repaint; only presses and drags emit moved.
 */
#include "ui/cards/media/seek_slider.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "ui/kit/app_theme.h"

SeekSlider::SeekSlider(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("seekSlider"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMouseTracking(false);
  setAttribute(Qt::WA_Hover);
}

void SeekSlider::setValue(qint64 value) {
  if (value == value_) return;
  value_ = value;
  update();
}

void SeekSlider::setMaximum(qint64 maximum) {
  // A maximum below 1 is raised to 1, so painting never divides by zero.
  maximum = std::max<qint64>(maximum, 1);
  if (maximum == maximum_) return;
  maximum_ = maximum;
  update();
}

qint64 SeekSlider::valueAt(qreal x) const {
  // A widget narrower than twice the halo radius gives a zero or negative span; a floor of 1 keeps
  // the division defined, and the clamp then pins the result to an end.
  const qreal span = std::max<qreal>(1, trackRight() - trackLeft());
  const qreal t = std::clamp((x - trackLeft()) / span, 0.0, 1.0);
  // Example: width 224 gives a track from 12 to 212, so x = 112 is t = 0.5, which with maximum
  // 90000 gives 45000; any x left of 12 gives 0 and any right of 212 gives the maximum.
  return static_cast<qint64>(t * static_cast<qreal>(maximum_));  // fraction dropped
}

void SeekSlider::setColors(const QColor& active, const QColor& inactive) {
  active_ = active;
  inactive_ = inactive;
  update();
}

void SeekSlider::paintEvent(QPaintEvent*) {
  const ThemeColors& t = AppTheme::current();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal cy = height() / 2.0;
  const qreal left = trackLeft();
  const qreal right = trackRight();
  // Clamped, so a value past the maximum draws the thumb at the track's right end.
  const qreal frac = std::clamp(static_cast<qreal>(value_) / static_cast<qreal>(maximum_), 0.0, 1.0);
  const qreal x = left + (right - left) * frac;
  // Explicit colours come first, then the theme's highest surface container when valid, else the
  // plain surface.
  const QColor inactive = inactive_.isValid()                     ? inactive_
                           : t.surfaceContainerHighest.isValid() ? t.surfaceContainerHighest
                                                                 : t.surface;
  const QColor active = active_.isValid() ? active_ : t.onSurface;

  p.setPen(Qt::NoPen);
  p.setBrush(inactive);
  p.drawRoundedRect(QRectF(left, cy - kTrackHeight / 2, right - left, kTrackHeight), 2, 2);
  p.setBrush(active);
  p.drawRoundedRect(QRectF(left, cy - kTrackHeight / 2, x - left, kTrackHeight), 2, 2);
  // The halo under the thumb shows only while pressed or hovered, at 10 % of the active colour.
  if (pressed_ || hovered_) {
    QColor halo = active;
    halo.setAlphaF(0.10f);
    p.setBrush(halo);
    p.drawEllipse(QPointF(x, cy), kHaloRadius, kHaloRadius);
  }
  p.setBrush(active);
  p.drawEllipse(QPointF(x, cy), kThumbRadius, kThumbRadius);
}

void SeekSlider::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  pressed_ = true;
  // A press jumps straight to the pointer and always emits, even when the value is unchanged.
  value_ = valueAt(e->position().x());
  update();
  emit moved(value_);
}

void SeekSlider::mouseMoveEvent(QMouseEvent* e) {
  // Moves count only between a left press and its release.
  if (!pressed_) return QWidget::mouseMoveEvent(e);
  const qint64 v = valueAt(e->position().x());
  // Moves that map to the same value emit nothing.
  if (v == value_) return;
  value_ = v;
  update();
  emit moved(value_);
}

void SeekSlider::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
  // A release only ends the drag; the last value was already emitted.
  pressed_ = false;
  update();
}

void SeekSlider::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void SeekSlider::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}
