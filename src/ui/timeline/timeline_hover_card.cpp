/*
 * Builds one memo's hover card: a fixed-size column holding a time line, an optional place row, a
 * title, up to two body lines and a media icon row. It is drawn as a rounded, translucent surface
 * with a soft shadow. The constructor first measures the widest text to choose one inner width,
 * capped at the layout's maximum card width minus the insets. Every label is then elided to that
 * width. The label texts are kept in display order for texts().
 */
#include "ui/timeline/timeline_hover_card.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/timeline/timeline_card_parts.h"
#include "ui/kit/icons/icons.h"
#include "ui/timeline/timeline_layout.h"

namespace {

// Padding in pixels between the card's rounded edge and its content, on all four sides.
constexpr qreal kInset = 10;

}  // namespace

TimelineHoverCard::TimelineHoverCard(const MemoPtr& memo, const TimelineColors& colors, QWidget* parent)
    : QFrame(parent), memo_(memo), colors_(colors) {
  // The card may appear under the pointer. Letting mouse events through keeps hover on the view
  // the card describes.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Lets the corners outside the rounded shape painted in paintEvent stay see-through.
  setAttribute(Qt::WA_TranslucentBackground);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(8);
  shadow->setOffset(0, 2);
  shadow->setColor(QColor(0, 0, 0, 70));
  setGraphicsEffect(shadow);

  const qreal innerMax = TimelineLayout::kHoverCardMaxWidth - 2 * kInset;
  const QString timeLine = TimelineLayout::cardTimeLine(*memo);
  const QString title = TimelineLayout::previewTitle(*memo);
  const QString body = TimelineLayout::previewBody(*memo);

  // As wide as the widest line, at most 200 px with the insets.
  auto width = [&](const QString& text, int px, QFont::Weight weight) {
    QFont f = font();
    f.setPixelSize(px);
    f.setWeight(weight);
    const QFontMetricsF fm(f);
    qreal w = 0;
    // Multi-line text is measured line by line, and the longest line counts.
    for (const QString& line : text.split(QLatin1Char('\n'))) w = std::max(w, fm.horizontalAdvance(line));
    return w;
  };
  qreal inner = width(timeLine, 10, QFont::Normal);
  // The extra 12 px makes room for the 10 px place icon and the row's 2 px spacing.
  if (memo->eventLocation) inner = std::max(inner, 12 + width(*memo->eventLocation, 10, QFont::Normal));
  inner = std::max(inner, width(title, 12, QFont::DemiBold));
  inner = std::max(inner, width(body, 11, QFont::Normal));
  // This reserves room for all four possible media icons, each 12 px plus a 4 px gap.
  if (memo->hasMedia()) inner = std::max<qreal>(inner, 4 * 16);
  // Rounding up and adding 1 px keeps text that is a fraction of a pixel wide from being elided.
  // For example, 143.2 becomes 145. The result always lies between 1 and innerMax.
  inner = std::clamp<qreal>(std::ceil(inner) + 1, 1, innerMax);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kInset, kInset, kInset, kInset);
  column->setSpacing(0);
  // With a fixed size constraint, adjustSize makes the card exactly as large as its contents. The
  // preview places the card using that size.
  column->setSizeConstraint(QLayout::SetFixedSize);

  QLabel* time = TimelineCardParts::textLabel(10, QFont::Normal, colors.onSurfaceVariant, this);
  time->setText(timeLine);
  column->addWidget(time);
  textLabels_.append(time);

  if (memo->eventLocation) {
    column->addSpacing(2);
    auto* row = new QHBoxLayout();
    row->setSpacing(2);
    row->addWidget(TimelineCardParts::iconLabel(Icons::Name::place, 10, colors.onSurfaceVariant, this));
    QLabel* loc = TimelineCardParts::textLabel(10, QFont::Normal, colors.onSurfaceVariant, this);
    // The location gets the inner width minus the same 12 px reserved for the icon.
    loc->setText(loc->fontMetrics().elidedText(*memo->eventLocation, Qt::ElideRight, static_cast<int>(inner - 12)));
    row->addWidget(loc, 1);
    column->addLayout(row);
    textLabels_.append(loc);
  }

  column->addSpacing(4);

  if (!title.isEmpty()) {
    QLabel* t = TimelineCardParts::textLabel(12, QFont::DemiBold, colors.onSurface, this);
    t->setText(t->fontMetrics().elidedText(title, Qt::ElideRight, static_cast<int>(inner)));
    column->addWidget(t);
    textLabels_.append(t);
  }
  if (!body.isEmpty()) {
    column->addSpacing(2);
    QLabel* b = TimelineCardParts::textLabel(11, QFont::Normal, TimelineCardParts::faded(colors.onSurface, 0.7), this);
    // The body wraps to at most two lines, and the second ends in an ellipsis when text is cut.
    b->setText(TimelineLayout::elideLines(body, b->font(), inner, 2));
    column->addWidget(b);
    textLabels_.append(b);
  }
  if (memo->hasMedia()) {
    column->addSpacing(4);
    column->addLayout(TimelineCardParts::mediaKindsRow(*memo, 12, 4, colors.onSurfaceVariant, this));
  }
  adjustSize();
}

QStringList TimelineHoverCard::texts() const {
  QStringList out;
  for (const QLabel* l : textLabels_) out.append(l->text());
  return out;
}

void TimelineHoverCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 8, 8);
  // Only the rounded rectangle is filled, so the translucent corners stay clear.
  p.fillPath(shape, colors_.surfaceContainer);
}
