/*
 * Builds a frameless popup dialog for one memo as a fixed-size column: a header row with the kind
 * icon, the time and an optional location, a one-line title, up to two body lines, and a row of
 * media kinds. Each text label that may be read back is recorded in textLabels_ in display order,
 * and texts() returns their texts. present() sizes the dialog, centres it over the anchor's window
 * and opens it without blocking. The background is translucent, so paintEvent draws the rounded
 * surface and its outline itself.
 */
#include "ui/timeline/timeline_preview_popup.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/l10n/app_localizations.h"
#include "ui/timeline/timeline_card_parts.h"
#include "ui/kit/icons/icons.h"
#include "ui/timeline/timeline_layout.h"

namespace {

// With the 300 px popup cap this sets the text width: 300 − 2·16 = 268 px.
constexpr int kInsetX = 16;
constexpr int kInsetY = 12;

}  // namespace

TimelinePreviewPopup::TimelinePreviewPopup(const MemoPtr& memo, const TimelineColors& colors, QWidget* parent)
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint), memo_(memo), colors_(colors) {
  // The dialog deletes itself when closed, so an owner can only hold it through a guarded pointer.
  setAttribute(Qt::WA_DeleteOnClose);
  // Lets the corners outside the rounded shape painted in paintEvent stay see-through.
  setAttribute(Qt::WA_TranslucentBackground);
  setObjectName(QStringLiteral("timelinePreviewPopup"));

  const int inner = static_cast<int>(TimelineLayout::kPopupMaxWidth) - 2 * kInsetX;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kInsetX, kInsetY, kInsetX, kInsetY);
  column->setSpacing(0);
  // The dialog takes exactly its layout's size hint, so adjustSize yields the content size.
  column->setSizeConstraint(QLayout::SetFixedSize);

  // Header: kind icon, time, and for an event its location.
  auto* header = new QHBoxLayout();
  header->setSpacing(0);
  const bool event = TimelineLayout::isEvent(*memo);
  // An event wins over a markdown file path; memos with neither get the article icon.
  const Icons::Name kind = event ? Icons::Name::event
                                   : memo->mdFilePath ? Icons::Name::fileDocument
                                                      : Icons::Name::article;
  header->addWidget(TimelineCardParts::iconLabel(kind, 14, colors.primary, this));
  header->addSpacing(6);
  QLabel* time = TimelineCardParts::textLabel(11, QFont::Normal, colors.onSurfaceVariant, this);
  time->setText(TimelineLayout::popupTimeLine(*memo));
  header->addWidget(time);
  textLabels_.append(time);
  if (event && memo->eventLocation) {
    header->addSpacing(8);
    header->addWidget(TimelineCardParts::iconLabel(Icons::Name::place, 12, colors.onSurfaceVariant, this));
    header->addSpacing(2);
    QLabel* loc = TimelineCardParts::textLabel(11, QFont::Normal, colors.onSurfaceVariant, this);
    // Room left for the location after kind icon 14, gap 6, time width, gap 8, place icon 12 and
    // gap 2; with a time 80 px wide: 268 − 14 − 6 − 80 − 8 − 12 − 2 = 146 px. The clamp keeps
    // elidedText from getting a negative width.
    const int room = std::max(0, inner - 14 - 6 - time->sizeHint().width() - 8 - 12 - 2);
    loc->setText(loc->fontMetrics().elidedText(*memo->eventLocation, Qt::ElideRight, room));
    header->addWidget(loc, 1);
    textLabels_.append(loc);
  }
  header->addStretch(1);
  column->addLayout(header);

  column->addSpacing(8);
  QLabel* title = TimelineCardParts::textLabel(14, QFont::DemiBold, colors.onSurface, this);
  title->setText(title->fontMetrics().elidedText(
      TimelineLayout::popupTitle(*memo, AppLocalizations::of(parent).markdownMemo()), Qt::ElideRight, inner));
  column->addWidget(title);
  // An empty title keeps its place in the layout but is kept out of texts().
  if (!title->text().isEmpty()) textLabels_.append(title);

  const QString body = TimelineLayout::previewBody(*memo);
  if (!body.isEmpty()) {
    column->addSpacing(4);
    QLabel* b = TimelineCardParts::textLabel(12, QFont::Normal, TimelineCardParts::faded(colors.onSurface, 0.7), this);
    // The body is cut to two lines measured with the label's own font, at the same inner width.
    b->setText(TimelineLayout::elideLines(body, b->font(), inner, 2));
    column->addWidget(b);
    textLabels_.append(b);
  }

  if (memo->hasMedia()) {
    column->addSpacing(6);
    column->addLayout(TimelineCardParts::mediaKindsRow(*memo, 14, 6, colors.onSurfaceVariant, this));
  }
  // A dialog this small still reads better with some width.
  setMinimumWidth(160);
  adjustSize();
}

QStringList TimelinePreviewPopup::texts() const {
  QStringList out;
  for (const QLabel* l : textLabels_) out.append(l->text());
  return out;
}

void TimelinePreviewPopup::present(QWidget* anchor) {
  adjustSize();
  // Without an anchor or a window the popup keeps its current position and is still opened.
  if (QWidget* w = anchor ? anchor->window() : nullptr) {
    const QPoint centre = w->mapToGlobal(w->rect().center());
    // Moving by half the popup's size puts its centre on the window's centre.
    move(centre - QPoint(width() / 2, height() / 2));
  }
  open();
}

void TimelinePreviewPopup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The half-pixel inset keeps the 1 px outline inside the widget so it is not clipped.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(shape, colors_.surface);
  p.setPen(QPen(TimelineCardParts::faded(colors_.onSurface, 0.12), 1));
  p.drawPath(shape);
}
