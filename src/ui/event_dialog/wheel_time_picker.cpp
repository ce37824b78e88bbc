/*
 * DragWheel turns mouse presses, moves, releases and wheel steps into calls on its WheelModel and
 * paints the model's items. A 16 ms QTimer calls the model's tick, and it runs only while the
 * model reports work through needsTicks. WheelTimePicker places a 24-item hour wheel and a 60-item
 * minute wheel around a colon and keeps hour_ and minute_ in step with each wheel's valueChanged
 * signal. It emits the combined time for every change. setTime moves both wheels through the
 * model's quiet path, so no change is reported back to the caller. A mouse-transparent Fades
 * overlay covers the top and bottom edges of the box.
 */
#include "ui/event_dialog/wheel_time_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include "ui/kit/app_theme.h"

namespace {

constexpr int kBoxHeight = 120;
constexpr int kFadePx = 32;
// 16 ms gives roughly sixty frames a second.
constexpr int kFrameMs = 16;

// The top and bottom fades over the wheels; transparent for the mouse.
class Fades : public QWidget {
 public:
  // Mouse events pass through to the wheels underneath, so dragging works across the faded edges.
  explicit Fades(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QColor surface = AppTheme::current().surface;
    QColor clear = surface;
    clear.setAlpha(0);
    QPainter p(this);
    QPainterPath clip;
    // Clipping to the rounded rectangle, inset 1 px, keeps the gradients inside the border drawn
    // by WheelTimePicker.
    clip.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
    p.setClipPath(clip);
    QLinearGradient top(0, 0, 0, kFadePx);
    top.setColorAt(0, surface);
    top.setColorAt(1, clear);
    p.fillRect(QRect(0, 0, width(), kFadePx), top);
    // This gradient starts at the bottom edge and runs upward, so it is opaque at the bottom and
    // clear 32 px higher.
    QLinearGradient bottom(0, height(), 0, height() - kFadePx);
    bottom.setColorAt(0, surface);
    bottom.setColorAt(1, clear);
    p.fillRect(QRect(0, height() - kFadePx, width(), kFadePx), bottom);
  }
};

}  // namespace

// --- DragWheel ---

DragWheel::DragWheel(int itemCount, int value, QWidget* parent) : QWidget(parent) {
  clock_.start();
  // The clock was started on the line above, so the model reads milliseconds since the wheel was
  // built.
  model_ = std::make_unique<WheelModel>(itemCount, value, [this] { return clock_.elapsed(); });
  model_->onChanged = [this](int v) { emit valueChanged(v); };
  frames_.setInterval(kFrameMs);
  // Each frame advances the model and repaints, then stops the timer once nothing is animating and
  // no settle is pending.
  connect(&frames_, &QTimer::timeout, this, [this] {
    model_->tick();
    update();
    if (!model_->needsTicks()) frames_.stop();
  });
  setMinimumWidth(48);
  setCursor(Qt::OpenHandCursor);
}

void DragWheel::setValue(int value) {
  model_->setValue(value);
  keepTicking();
}

void DragWheel::keepTicking() {
  // The timer only starts when the model has work and the timer is not already running; the
  // repaint always happens because a drag or scroll may already have moved the position.
  if (model_->needsTicks() && !frames_.isActive()) frames_.start();
  update();
}

void DragWheel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setClipRect(rect());
  const QColor text = AppTheme::current().onSurface;
  // Opacity is 1 − distance/2.5, so at position 5.0 item 7 is drawn at 0.2 and item 8 (distance 3)
  // gets 0 and is skipped.
  for (const WheelModel::Item& item : model_->items(height())) {
    if (item.opacity <= 0) continue;
    QFont f = font();
    f.setPixelSize(item.selected ? 18 : 14);
    f.setBold(item.selected);
    p.setFont(f);
    QColor c = text;
    c.setAlphaF(float(item.opacity));
    p.setPen(c);
    // Labels are zero-padded to two digits, so 7 shows as "07".
    p.drawText(QRectF(0, item.top, width(), WheelModel::kItemPx), Qt::AlignCenter,
               QStringLiteral("%1").arg(item.value, 2, 10, QLatin1Char('0')));
  }
}

void DragWheel::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  dragging_ = true;
  lastY_ = e->position().y();
  // Each press restarts the velocity samples at the press point.
  samples_ = {{clock_.elapsed(), lastY_}};
  setCursor(Qt::ClosedHandCursor);
}

void DragWheel::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return;
  const double y = e->position().y();
  // The model subtracts dy/36, so moving the pointer 36 px down brings the previous value to the
  // centre.
  model_->dragBy(y - lastY_);
  lastY_ = y;
  samples_.push_back({clock_.elapsed(), y});
  while (samples_.size() > 2 && samples_.last().first - samples_.first().first > 100) samples_.removeFirst();
  // dragBy already stopped any animation, so no frames are needed while dragging; the repaint
  // shows the new position.
  frames_.stop();
  update();
}

void DragWheel::mouseReleaseEvent(QMouseEvent* e) {
  if (!dragging_ || e->button() != Qt::LeftButton) return;
  dragging_ = false;
  setCursor(Qt::OpenHandCursor);
  double velocity = 0;
  if (samples_.size() >= 2) {
    const qint64 dt = samples_.last().first - samples_.first().first;
    // Example: 60 px over 50 ms gives 1200 px/s, which makes the settle target 1200·0.12/36 = 4
    // items back from the current position.
    if (dt > 0) velocity = (samples_.last().second - samples_.first().second) * 1000.0 / double(dt);
  }
  // A pointer held still before release does not fling.
  if (clock_.elapsed() - samples_.last().first > 100) velocity = 0;
  model_->dragEnd(velocity);
  keepTicking();
}

void DragWheel::wheelEvent(QWheelEvent* e) {
  // Scrolling down (towards the user) brings larger values; a notch is 100 px.
  const double dy = !e->pixelDelta().isNull() ? -e->pixelDelta().y() : -e->angleDelta().y() * 100.0 / 120.0;
  if (dy == 0) return;
  model_->scrollBy(dy);
  // scrollBy schedules a settle 80 ms ahead, so the timer must run for that settle to fire.
  keepTicking();
  e->accept();
}

// --- WheelTimePicker ---

WheelTimePicker::WheelTimePicker(QTime time, QWidget* parent)
    : QWidget(parent), hour_(time.isValid() ? time.hour() : 0), minute_(time.isValid() ? time.minute() : 0) {
  setFixedHeight(kBoxHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(1, 1, 1, 1);
  row->setSpacing(0);
  // An invalid start time has already fallen back to 00:00 in the initializers above.
  hours_ = new DragWheel(24, hour_, this);
  hours_->setObjectName(QStringLiteral("hourWheel"));
  minutes_ = new DragWheel(60, minute_, this);
  minutes_->setObjectName(QStringLiteral("minuteWheel"));
  auto* colon = new QLabel(QStringLiteral(":"), this);
  QFont f = colon->font();
  f.setPixelSize(18);
  colon->setFont(f);
  colon->setAlignment(Qt::AlignCenter);
  row->addWidget(hours_, 1);
  row->addWidget(colon, 0);
  row->addWidget(minutes_, 1);
  fades_ = new Fades(this);
  connect(hours_, &DragWheel::valueChanged, this, [this](int h) {
    hour_ = h;
    // Each wheel stores its own part and emits the whole time, combined with the other wheel's
    // last value.
    emit timeChanged(QTime(hour_, minute_));
  });
  connect(minutes_, &DragWheel::valueChanged, this, [this](int m) {
    minute_ = m;
    emit timeChanged(QTime(hour_, minute_));
  });
}

void WheelTimePicker::setTime(QTime time) {
  // An invalid time, or one equal to the current time, is ignored so that no animation restarts.
  if (!time.isValid() || (time.hour() == hour_ && time.minute() == minute_)) return;
  hour_ = time.hour();
  minute_ = time.minute();
  // The wheels' setValue does not report, so this produces no valueChanged and therefore no
  // timeChanged echo.
  hours_->setValue(hour_);
  minutes_->setValue(minute_);
}

void WheelTimePicker::paintEvent(QPaintEvent*) {
  // The overlay follows the picker's size on every paint and is kept above the wheels.
  fades_->setGeometry(rect());
  fades_->raise();
  const QColor text = AppTheme::current().onSurface;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor band = text;
  band.setAlphaF(0.08f);
  p.setPen(Qt::NoPen);
  p.setBrush(band);
  // The band is one item high and centred, matching the selected row; with a height of 120 its top
  // is at 42.
  p.drawRoundedRect(QRectF(8, (height() - WheelModel::kItemPx) / 2, width() - 16, WheelModel::kItemPx), 6, 6);
  QColor border = text;
  border.setAlphaF(0.3f);
  p.setPen(QPen(border, 1));
  p.setBrush(Qt::NoBrush);
  // A 0.5 px inset puts the 1 px pen on whole pixels.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}
