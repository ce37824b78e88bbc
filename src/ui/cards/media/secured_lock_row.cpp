/*
 * Draws the veil that stands in for a secured audio clip or file: a translucent circle with a lock
 * icon and a one-line label beside it. Mouse events pass through to the row beneath, and the size
 * hint is a fixed 36 px height with a width that fits the label.
 */
#include "ui/cards/media/secured_lock_row.h"

#include <QPainter>

#include "ui/l10n/app_localizations.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/icons/icons.h"

namespace {
QFont labelFont(const QWidget* w) {
  QFont f = w->font();
  f.setPixelSize(14);
  return f;
}
// The card media's own text; its row lives with the veiled images' texts.
QString label() {
  const AppLocalizations& l = AppLocalizations::of();
  const QString text = l.text(QStringLiteral("securedContent"));
  if (!text.isEmpty()) return text;
  return l.isKorean() ? QStringLiteral("보안 콘텐츠") : QStringLiteral("Secured content");
}
}  // namespace

SecuredLockRow::SecuredLockRow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("securedLockRow"));
  // Presses pass to the row underneath, which handles secured taps and long presses.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SecuredLockRow::sizeHint() const {
  const QFontMetrics fm(labelFont(this));
  // A 36 px circle, a 12 px gap, then the label's width in the 14 px font; paintEvent starts the
  // text at 48 = 36 + 12.
  return {36 + 12 + fm.horizontalAdvance(label()), 36};
}

void SecuredLockRow::paintEvent(QPaintEvent*) {
  const ThemeColors& t = AppTheme::current();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Centres the circle vertically when the row is taller than 36 px.
  const qreal top = (height() - 36) / 2.0;
  QColor circle = t.onSurface;
  circle.setAlphaF(0.5f);
  p.setPen(Qt::NoPen);
  p.setBrush(circle);
  p.drawEllipse(QRectF(0, top, 36, 36));
  // An 18 px lock inset 9 px on each side sits centred in the 36 px circle.
  Icons::paint(p, Icons::Name::lock, QRectF(9, top + 9, 18, 18), t.surface);
  p.setFont(labelFont(this));
  p.setPen(t.onSurface);
  p.drawText(QRectF(48, 0, width() - 48, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             label());
}
