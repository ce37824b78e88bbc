#pragma once

#include <QList>
#include <QSize>
#include <QStringList>
#include "ui/cards/media/memo_media_grid.h"

class MemoCardState;
class MediaImageTile;

// The images of a memo card, veiled when secured.
// It reads the memo, the revealed things and the callbacks from the card's state.
// One image fills the content width at its own proportions; two are 180 x 120 each, three or more
// 120 x 120, in a wrapping row with 4 px gaps. No images: hidden, no space taken.
class MemoImageGrid : public MemoMediaGrid {
  Q_OBJECT
 public:
  explicit MemoImageGrid(MemoCardState* card, QWidget* parent = nullptr);

  // The tile size for a memo with `count` images; empty for a single image (full width).
  static QSize tileSize(int count);

  // What a tap on image `index` opens: the images shown plain in this card, resolved, in order,
  // and the tapped one's position among them (-1 when the tapped one is not among them).
  struct ViewerList {
    QStringList paths;
    int initialIndex = -1;
  };
  static ViewerList viewerListFor(const MemoCardState& card, int index);

  const QList<MediaImageTile*>& tiles() const { return tiles_; }

 protected:
  void refreshVeils() override;

 private:
  void build();
  void openImageViewer(int index);

  QList<MediaImageTile*> tiles_;
};
