/*
 * Lays out the image or video items of a card. One item takes the full width at the height it
 * reports for that width; two or more all get the subclass's fixed size and are placed by
 * MediaFlowLayout with kSpacing gaps. heightForWidth and placeItems compute the same arrangement,
 * one for the parent layout and one for the children. Placement is redone on setItems and on every
 * resize.
 */
#include "ui/cards/media/memo_media_grid.h"

#include <QResizeEvent>
#include <algorithm>

#include "ui/cards/media/media_flow_layout.h"
#include "ui/cards/memo_card_state.h"

MemoMediaGrid::MemoMediaGrid(MemoCardState* card, QWidget* parent) : QWidget(parent), card_(card) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Height depends on width, so the parent layout asks heightForWidth instead of relying on a
  // fixed hint.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Each reveal or redraw of the card updates the subclass's veils.
  if (card_) connect(card_, &MemoCardState::revealedChanged, this, [this] { refreshVeils(); });
}

void MemoMediaGrid::setItems(const QList<QWidget*>& items, QSize multiSize) {
  items_ = items;
  multiSize_ = multiSize;
  // An empty grid hides itself, so the card keeps no space for it.
  setVisible(!items_.isEmpty());
  placeItems();
}

int MemoMediaGrid::heightForWidth(int width) const {
  if (items_.isEmpty()) return 0;
  if (items_.size() == 1) return items_[0]->heightForWidth(width);
  QList<QSize> sizes;
  sizes.fill(multiSize_, items_.size());
  // Uses the same flow placement as placeItems, so the reported height matches the rows the items
  // will occupy.
  return MediaFlowLayout::heightOf(MediaFlowLayout::place(sizes, width, kSpacing));
}

QSize MemoMediaGrid::sizeHint() const {
  if (items_.isEmpty()) return {0, 0};
  // Before the first resize width() may be 0, so at least 200 px is assumed to get a usable
  // height.
  const int w = std::max(width(), 200);
  return {w, heightForWidth(w)};
}

void MemoMediaGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeItems();
}

void MemoMediaGrid::placeItems() {
  if (items_.isEmpty()) return;
  if (items_.size() == 1) {
    items_[0]->setGeometry(0, 0, width(), items_[0]->heightForWidth(width()));
    return;
  }
  QList<QSize> sizes;
  sizes.fill(multiSize_, items_.size());
  const QList<QRect> placed = MediaFlowLayout::place(sizes, width(), kSpacing);
  for (int i = 0; i < items_.size(); ++i) items_[i]->setGeometry(placed[i]);
}
