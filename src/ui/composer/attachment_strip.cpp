/*
 * Shows the composer's attachments as one sideways-scrolling row of tiles: media tiles first, then
 * link-card tiles, all kept in front of a trailing stretch. setContent compares what it gets with
 * the last content shown in shown_. When the items and link cards match, it only redraws the
 * secured marks on the existing tiles; otherwise it throws away every tile and builds the row
 * again. Each tile's signals are forwarded as the strip's own signals, carrying the item's type
 * and index, so the composer is the one that changes the state.
 */
#include "ui/composer/attachment_strip.h"

#include <QHBoxLayout>

#include "ui/composer/attachment_tile.h"
#include "ui/composer/link_card_tile.h"

AttachmentStrip::AttachmentStrip(QWidget* parent) : QScrollArea(parent) {
  setFixedHeight(kHeight);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  row_ = new QWidget(this);
  layout_ = new QHBoxLayout(row_);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(8);
  // The stretch stays last: every tile is inserted at count() - 1, so the tiles stay packed at the
  // left.
  layout_->addStretch(1);
  setWidget(row_);
  // Neither the viewport nor the row paints a background, so whatever is behind the strip shows
  // through.
  viewport()->setAutoFillBackground(false);
  row_->setAutoFillBackground(false);
}

void AttachmentStrip::setContent(const ComposerAttachments& attachments, const QStringList& linkCardUrls) {
  // The same attachments keep their tiles, and a changed secured mark is drawn on the tile that
  // has it: a tile made anew under the pointer loses the press on it.
  if (shown_ && shown_->second == linkCardUrls && shown_->first.items() == attachments.items()) {
    for (AttachmentTile* tile : std::as_const(mediaTiles_)) {
      tile->setSecured(attachments.securedMediaKeys.contains(tile->item().key()));
    }
    // The new secured keys are kept too, so the next call compares against the latest content.
    shown_ = std::make_pair(attachments, linkCardUrls);
    return;
  }
  shown_ = std::make_pair(attachments, linkCardUrls);
  // deleteLater lets a tile whose own signal led to this rebuild finish handling its event before
  // it is freed; hide() takes it off screen at once.
  for (QWidget* w : std::as_const(mediaTiles_)) {
    layout_->removeWidget(w);
    w->hide();
    w->deleteLater();
  }
  for (QWidget* w : std::as_const(linkTiles_)) {
    layout_->removeWidget(w);
    w->hide();
    w->deleteLater();
  }
  mediaTiles_.clear();
  linkTiles_.clear();

  for (const ComposerMediaItem& item : attachments.items()) {
    auto* tile = new AttachmentTile(item, attachments.securedMediaKeys.contains(item.key()), row_);
    // Captured by value, so each tile's signals carry the type and index the item had at this
    // rebuild.
    const QString type = item.type;
    const int index = static_cast<int>(item.index);
    connect(tile, &AttachmentTile::closeClicked, this, [this, type, index] { emit removeMediaRequested(type, index); });
    connect(tile, &AttachmentTile::longPressed, this, [this, type, index] { emit securedToggleRequested(type, index); });
    layout_->insertWidget(layout_->count() - 1, tile);
    mediaTiles_.append(tile);
  }
  // Link card i comes after every media tile, and its close badge reports i.
  for (int i = 0; i < linkCardUrls.size(); ++i) {
    auto* tile = new LinkCardTile(linkCardUrls.at(i), i, row_);
    connect(tile, &LinkCardTile::closeClicked, this, [this, i] { emit removeLinkCardRequested(i); });
    layout_->insertWidget(layout_->count() - 1, tile);
    linkTiles_.append(tile);
  }
}
