/*
 * Draws one link card as a fixed square tile: a rounded background, a link icon, the URL's host on
 * up to two centred lines, and a round close badge at the top right. The host text comes from
 * UrlChip::hostLabel. A left-button release inside the badge rectangle emits closeClicked. The URL
 * and index are kept as given.
 */
#include "ui/composer/link_card_tile.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include "ui/kit/app_theme.h"
#include "ui/kit/icons/icons.h"
#include "ui/composer/url_chip.h"

LinkCardTile::LinkCardTile(const QString& url, int index, QWidget* parent) : QWidget(parent), url_(url), index_(index) {
  setFixedSize(kSize, kSize);
  // The URL is HTML-escaped so the tooltip shows it as plain text, never as markup.
  setToolTip(QStringLiteral("<qt>") + url_.toHtmlEscaped() + QStringLiteral("</qt>"));
}

// With kSize 80 the badge covers x 58 to 77 and y 2 to 21.
QRect LinkCardTile::closeBadgeRect() const { return QRect(kSize - 22, 2, 20, 20); }

void LinkCardTile::paintEvent(QPaintEvent*) {
  const ThemeColors& colors = AppTheme::current();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors.surfaceContainerHighest);
  p.drawRoundedRect(QRectF(rect()), 8, 8);

  Icons::paint(p, Icons::Name::link, QRectF(28, 10, 24, 24), colors.onSurface);

  // The host on at most two lines, the second cut with an ellipsis.
  QFont f = font();
  f.setPixelSize(10);
  p.setFont(f);
  p.setPen(colors.onSurface);
  // The text box sits below the icon, which ends at y 34. It leaves 4 px at each side, so it is 72
  // px wide and 40 px tall.
  const QRectF box(4, 38, kSize - 8, kSize - 40);
  const QFontMetricsF fm(f);
  QTextLayout layout(UrlChip::hostLabel(url_), f);
  QTextOption option(Qt::AlignHCenter);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QList<QString> lines;
  for (int i = 0; i < 2; ++i) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(box.width());
    // The first line keeps only the text the layout fitted into it; the second keeps all the rest,
    // so the elision below cuts whatever overflows. A host needing three lines shows line one
    // whole and lines two and three merged and ending in an ellipsis.
    lines.append(layout.text().mid(line.textStart(), i == 0 ? line.textLength() : -1));
  }
  layout.endLayout();
  for (int i = 0; i < lines.size(); ++i) {
    const QString text = i == 1 ? fm.elidedText(lines.at(i), Qt::ElideRight, box.width()) : lines.at(i);
    p.drawText(QRectF(box.left(), box.top() + i * fm.lineSpacing(), box.width(), fm.lineSpacing()), Qt::AlignHCenter,
               text);
  }

  // Close badge.
  const QRectF badge = closeBadgeRect();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 140));
  // The dark disc is inset 2 px (16 px across) and the white cross 4 px (12 px), both centred in
  // the badge.
  p.drawEllipse(badge.adjusted(2, 2, -2, -2));
  Icons::paint(p, Icons::Name::close, badge.adjusted(4, 4, -4, -4), Qt::white);
}

void LinkCardTile::mouseReleaseEvent(QMouseEvent* event) {
  // The hit test uses the full 20 x 20 badge, slightly larger than the drawn disc.
  if (event->button() == Qt::LeftButton && closeBadgeRect().contains(event->position().toPoint())) emit closeClicked();
}
