/*
 * Runs a popup menu that covers its window as an overlay. open() creates it at the press point,
 * focuses it and animates progress_ to 1. dismiss() marks it closing, makes it mouse-transparent
 * and animates back to 0, after which finishClose hides it, emits closed and deletes it.
 * layoutMenu measures the rows and places the panel, again on each window resize. Painting derives
 * the dimming, panel scale and staggered items from progress_.
 */
#include "ui/kit/spring_popup_menu.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/kit/app_theme.h"
#include "ui/kit/spring_curve.h"

namespace {
// Pixel metrics: row padding, icon size, icon-to-label gap, trailing space, column padding and
// corner radius.
constexpr double kPadH = 16, kPadV = 10, kIcon = 20, kGap = 12, kTrailing = 24, kColumnPad = 4, kRadius = 14;
constexpr int kLabelPx = 14;

QFont labelFont(const QWidget* w) {
  QFont f = w->font();
  f.setPixelSize(kLabelPx);
  return f;
}

QColor panelColor() {
  const ThemeColors& c = AppTheme::current();
  // An invalid surfaceContainerHighest falls back to the plain surface colour.
  return c.surfaceContainerHighest.isValid() ? c.surfaceContainerHighest : c.surface;
}
}  // namespace

QPointF SpringPopupMenu::placeMenu(const QPointF& press, const QSizeF& window, int count) {
  // Uses estimated heights and kAssumedWidth, not measured sizes, so the result depends only on
  // the arguments.
  const double h = kEstimatedItemHeight * count + 16;
  const double w = window.width(), H = window.height();
  // Example: window 400 wide, press x 350: min(260, 212) = 212; press x 50 gives -40, raised to 8.
  const double left = std::max(8.0, std::min(press.x() - 90, w - (kAssumedWidth + 8)));
  double top = press.y() + 8;
  // Example: three items give h = 148; in a 600 px window a press at y 500 gives 508, and 656 >
  // 568, so the menu flips above to 344.
  if (top + h > H - 32) top = press.y() - h - 8;
  top = std::max(8.0, std::min(top, H - h - 8));
  return {left, top};
}

SpringPopupMenu* SpringPopupMenu::open(QWidget* anchor, const QPoint& globalPos, QList<PopupAction> actions) {
  if (!anchor) return nullptr;
  QWidget* window = anchor->window();
  auto* menu = new SpringPopupMenu(window, QPointF(window->mapFromGlobal(globalPos)), std::move(actions));
  menu->show();
  menu->raise();
  // Focus lets Escape reach keyPressEvent.
  menu->setFocus(Qt::PopupFocusReason);
  menu->runTo(1.0);
  return menu;
}

SpringPopupMenu::SpringPopupMenu(QWidget* window, const QPointF& press, QList<PopupAction> actions)
    : QWidget(window), press_(press), actions_(std::move(actions)) {
  setAccessibleName(QStringLiteral("Dismiss"));
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // Covering the whole window lets any press outside the panel reach this widget and dismiss it.
  setGeometry(window->rect());
  window->installEventFilter(this);
  animation_ = new QVariantAnimation(this);
  animation_->setEasingCurve(QEasingCurve::Linear);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setProgress(v.toDouble()); });
  connect(animation_, &QVariantAnimation::finished, this, [this] {
    // Only a finished closing run ends the menu; a finished opening run leaves it open.
    if (closing_) finishClose();
  });
  layoutMenu();
}

void SpringPopupMenu::layoutMenu() {
  const QFontMetricsF fm(labelFont(this));
  // Each row is the taller of the icon and the font's line height, plus vertical padding.
  itemHeight_ = kPadV * 2 + std::max(kIcon, fm.height());
  double widest = 0;
  for (const PopupAction& a : actions_)
    widest = std::max(widest, kPadH + kIcon + kGap + fm.horizontalAdvance(a.label) + kTrailing + kPadH);
  panelWidth_ = std::ceil(widest);
  topLeft_ = placeMenu(press_, QSizeF(size()), static_cast<int>(actions_.size()));
  update();
}

QRectF SpringPopupMenu::panelRect() const {
  return {topLeft_, QSizeF(panelWidth_, kColumnPad * 2 + itemHeight_ * actions_.size())};
}

QRectF SpringPopupMenu::itemRect(int k) const {
  return {topLeft_.x(), topLeft_.y() + kColumnPad + itemHeight_ * k, panelWidth_, itemHeight_};
}

int SpringPopupMenu::itemAt(const QPointF& pos) const {
  for (int k = 0; k < actions_.size(); ++k)
    if (itemRect(k).contains(pos)) return k;
  return -1;
}

void SpringPopupMenu::setProgress(double a) {
  progress_ = std::clamp(a, 0.0, 1.0);
  update();
}

void SpringPopupMenu::runTo(double target) {
  animation_->stop();
  const double distance = std::abs(target - progress_);
  // At the target no animation runs and no finished signal comes, so a closing menu has to finish
  // here.
  if (distance <= 0) {
    if (closing_) finishClose();
    return;
  }
  animation_->setStartValue(progress_);
  animation_->setEndValue(target);
  // Duration scales with the remaining distance: reversing from 0.5 takes 200 ms, never under 1
  // ms.
  animation_->setDuration(std::max(1, static_cast<int>(kTransitionMs * distance)));
  animation_->start();
}

void SpringPopupMenu::dismiss() {
  if (closing_) return;
  closing_ = true;
  // During the closing animation, presses pass through to the widgets beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  runTo(0.0);
}

void SpringPopupMenu::finishClose() {
  hide();
  emit closed();
  deleteLater();
}

bool SpringPopupMenu::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    layoutMenu();
  }
  return QWidget::eventFilter(watched, event);
}

void SpringPopupMenu::mousePressEvent(QMouseEvent* event) {
  pressed_ = itemAt(event->position());
  // A press on the panel's padding but off every item keeps the menu open.
  if (pressed_ < 0 && !panelRect().contains(event->position())) dismiss();
  update();
}

void SpringPopupMenu::mouseReleaseEvent(QMouseEvent* event) {
  const int k = itemAt(event->position());
  // The pressed item is cleared on every release; the tap counts only when release lands on the
  // item that was pressed.
  const int pressed = std::exchange(pressed_, -1);
  update();
  if (closing_ || k < 0 || k != pressed) return;
  // Close first, so the action's own dialogs appear over the card rather than over the menu.
  auto onTap = actions_[k].onTap;
  dismiss();
  if (onTap) onTap();
}

void SpringPopupMenu::mouseMoveEvent(QMouseEvent* event) {
  const int k = itemAt(event->position());
  if (k != hovered_) {
    hovered_ = k;
    update();
  }
}

void SpringPopupMenu::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) dismiss();
  else QWidget::keyPressEvent(event);
}

void SpringPopupMenu::paintEvent(QPaintEvent*) {
  const ThemeColors& colors = AppTheme::current();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double a = progress_;
  // Dimming follows progress: alpha 0x42 when open, about 0x21 halfway.
  p.fillRect(rect(), QColor(0, 0, 0, qRound(0x42 * a)));

  const QRectF panel = panelRect();
  p.save();
  p.setOpacity(SpringCurve::panelOpacity(a));
  // Scaling about the top centre grows the panel downward; the spring overshoot briefly enlarges
  // it to about 1.234 times.
  const QPointF pivot(panel.center().x(), panel.top());
  p.translate(pivot);
  const double s = SpringCurve::panelScale(a);
  p.scale(s, s);
  p.translate(-pivot);

  // Elevation 8: a soft shadow of black at 45 % below the panel.
  for (int i = 4; i >= 1; --i) {
    QPainterPath shadow;
    shadow.addRoundedRect(panel.adjusted(-i, -i + 3, i, i + 3), kRadius + i, kRadius + i);
    p.fillPath(shadow, QColor(0, 0, 0, qRound(255 * 0.45 / 8)));
  }
  QPainterPath body;
  body.addRoundedRect(panel, kRadius, kRadius);
  p.fillPath(body, panelColor());
  // Clipping keeps the sliding items and hover tints inside the rounded panel.
  p.setClipPath(body);

  p.setFont(labelFont(this));
  for (int k = 0; k < actions_.size(); ++k) {
    const double v = SpringCurve::itemValue(a, k);
    // Items slide up from 8 px below their place as their value reaches 1.
    const QRectF r = itemRect(k).translated(0, SpringCurve::itemOffset(v));
    p.save();
    // Multiplying by the panel's opacity keeps each item no more opaque than the panel.
    p.setOpacity(p.opacity() * SpringCurve::itemOpacity(v));
    if (k == pressed_ || k == hovered_) {
      QColor ink = colors.onSurface;
      ink.setAlphaF(k == pressed_ ? 0.12 : 0.06);
      p.fillRect(r, ink);
    }
    const QRectF iconRect(r.left() + kPadH, r.center().y() - kIcon / 2, kIcon, kIcon);
    actions_[k].icon.paint(&p, iconRect.toRect());
    p.setPen(colors.onSurface);
    // The text width removes the full row padding, so long labels stop before the trailing space.
    const QRectF textRect(iconRect.right() + kGap, r.top(), r.width() - (kPadH + kIcon + kGap + kTrailing + kPadH), r.height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, actions_[k].label);
    p.restore();
  }
  p.restore();
}
