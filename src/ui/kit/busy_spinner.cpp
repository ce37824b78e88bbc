/*
 * Draws a 270° arc that turns 12° every 40 ms while shown, one full turn in 30 steps, about 1.2 s.
 */
#include "ui/kit/busy_spinner.h"

#include <QPainter>

#include "ui/kit/app_theme.h"

BusySpinner::BusySpinner(int diameter, qreal stroke, QWidget* parent)
    : QWidget(parent), diameter_(diameter), stroke_(stroke), color_(AppTheme::current().primary) {
  setFixedSize(diameter, diameter);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  timer_.setInterval(40);
  connect(&timer_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 12) % 360;
    update();
  });
}

void BusySpinner::setColor(const QColor& color) {
  color_ = color;
  update();
}

// The timer runs only while the spinner is shown, so a hidden spinner does not repaint.
void BusySpinner::showEvent(QShowEvent*) { timer_.start(); }
void BusySpinner::hideEvent(QHideEvent*) { timer_.stop(); }

void BusySpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color_, stroke_, Qt::SolidLine, Qt::RoundCap));
  // Insetting by half the pen width plus 0.5 px keeps the round caps inside the widget.
  const qreal inset = stroke_ / 2 + 0.5;
  const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  // Qt counts angles in sixteenths of a degree, counter-clockwise, so the negated angle makes the
  // arc turn clockwise.
  p.drawArc(r, -angle_ * 16, 270 * 16);
}
