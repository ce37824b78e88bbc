/*
 * Paints a pill-shaped chip for one URL, with a link icon, the host label and a close mark, and
 * sizes itself from the label's width. A left-button release inside the chip emits dismissed when
 * it lands near the close mark and tapped anywhere else. Both signals carry the stored URL.
 */
#include "ui/composer/url_chip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include "ui/kit/app_theme.h"
#include "ui/kit/icons/icons.h"

namespace {
constexpr int kHeight = 28;
constexpr int kPad = 10;
constexpr int kIcon = 16;
constexpr int kGap = 6;
constexpr int kMaxLabel = 220;
}  // namespace

UrlChip::UrlChip(const QString& url, QWidget* parent) : QWidget(parent), url_(url), label_(hostLabel(url)) {
  setCursor(Qt::PointingHandCursor);
  // The URL comes from the user's text: escaped, so a tooltip never renders it as markup.
  setToolTip(QStringLiteral("<qt>") + url_.toHtmlEscaped() + QStringLiteral("</qt>"));
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString UrlChip::hostLabel(const QString& url) {
  const QUrl u(url, QUrl::StrictMode);
  return u.isValid() && !u.host().isEmpty() ? u.host() : url;
}

QSize UrlChip::sizeHint() const {
  // A little slack: advances are rounded, and eliding needs the full width.
  const int text = std::min(fontMetrics().horizontalAdvance(label_) + 2, kMaxLabel);
  // A 100 px label gives 10+16+6+102+6+16+10 = 166 px by 28 px. Any label wider than 218 px is
  // capped at 220, so the chip tops out at 286 px.
  return QSize(kPad + kIcon + kGap + text + kGap + kIcon + kPad, kHeight);
}

// The mark sits kPad from the right edge and is centred vertically: at height 28 its top is at y
// 6.
QRect UrlChip::closeMarkRect() const { return QRect(width() - kPad - kIcon, (height() - kIcon) / 2, kIcon, kIcon); }

void UrlChip::paintEvent(QPaintEvent*) {
  const ThemeColors& colors = AppTheme::current();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the 1 px outline fully inside the widget.
  const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(colors.outline, 1));
  p.setBrush(underMouse() ? colors.surfaceContainerHighest : colors.surface);
  p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);

  const int mid = (height() - kIcon) / 2;
  Icons::paint(p, Icons::Name::link, QRectF(kPad, mid, kIcon, kIcon), colors.onSurface);
  // The text width comes from the real width, so a chip laid out wider than its hint gives the
  // label the extra room.
  const QRect textRect(kPad + kIcon + kGap, 0, closeMarkRect().left() - kGap - (kPad + kIcon + kGap), height());
  p.setPen(colors.onSurface);
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
             fontMetrics().elidedText(label_, Qt::ElideRight, textRect.width()));
  Icons::paint(p, Icons::Name::close, closeMarkRect(), colors.onSurfaceVariant);
}

void UrlChip::mouseReleaseEvent(QMouseEvent* event) {
  // A release after dragging off the chip does nothing.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  // The close mark gets a slightly larger target than it is drawn.
  if (closeMarkRect().adjusted(-4, -6, 4, 6).contains(event->position().toPoint())) {
    emit dismissed(url_);
  } else {
    emit tapped(url_);
  }
}
