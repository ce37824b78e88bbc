#pragma once

#include <QList>

#include "ui/cards/media/memo_media_grid.h"

class InlineVideoPlayer;
class MemoCardState;

// The videos of a memo card, veiled when secured.
// It reads the memo, the revealed things and the callbacks from the card's state.
// One video takes the full content width; two or more are 150 x 120 players in a wrapping row
// with 4 px gaps. No videos: hidden, no space taken.
class MemoVideoGrid : public MemoMediaGrid {
  Q_OBJECT
 public:
  explicit MemoVideoGrid(MemoCardState* card, QWidget* parent = nullptr);

  const QList<InlineVideoPlayer*>& players() const { return players_; }

 protected:
  void refreshVeils() override;

 private:
  void build();

  QList<InlineVideoPlayer*> players_;
};
