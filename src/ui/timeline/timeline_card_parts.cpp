/*
 * Small builders for the hover card's widgets: pixel-sized plain-text labels, fixed-size icon
 * labels, alpha-scaled colours and a row of media-kind icons. Every widget is created under the
 * given parent, which then owns it. The row layout is returned without a parent, for the caller to
 * add.
 */
#include "ui/timeline/timeline_card_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <utility>

QLabel* TimelineCardParts::textLabel(int px, QFont::Weight weight, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(parent);
  // Plain text stops memo content from being read as rich text markup.
  label->setTextFormat(Qt::PlainText);
  QFont f = label->font();
  f.setPixelSize(px);
  f.setWeight(weight);
  label->setFont(f);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  return label;
}

QLabel* TimelineCardParts::iconLabel(Icons::Name name, int px, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFixedSize(px, px);
  // The pixmap is rendered at the parent's device pixel ratio, so a parent is required here.
  label->setPixmap(Icons::pixmap(name, color, px, parent->devicePixelRatioF()));
  return label;
}

QColor TimelineCardParts::faded(QColor color, qreal opacity) {
  // Scales the existing alpha: opaque at 0.7 gives 0.7, and a colour already at 0.5 alpha ends at
  // 0.35.
  color.setAlphaF(color.alphaF() * opacity);
  return color;
}

QHBoxLayout* TimelineCardParts::mediaKindsRow(const Memo& memo, int iconPx, int gap, const QColor& color,
                                              QWidget* parent) {
  auto* row = new QHBoxLayout();
  row->setSpacing(0);
  const std::pair<bool, Icons::Name> kinds[] = {
      {!memo.imagePaths.isEmpty(), Icons::Name::image},
      {!memo.videoPaths.isEmpty(), Icons::Name::videocam},
      {!memo.audioPaths.isEmpty(), Icons::Name::mic},
      {!memo.filePaths.isEmpty(), Icons::Name::fileFilled},
  };
  for (const auto& [present, icon] : kinds) {
    if (!present) continue;
    row->addWidget(iconLabel(icon, iconPx, color, parent));
    row->addSpacing(gap);
  }
  // The stretch keeps the icons packed to the left. A memo without media still gets a row, holding
  // only the stretch.
  row->addStretch(1);
  return row;
}
