#pragma once

#include <QList>
#include <QWidget>

class InlineVideoPlayer;
class MemoCardState;

// The videos of a memo card, veiled when secured.
// It reads the memo, the revealed things and the callbacks from the card's state.
// One video takes the full content width; two or more are 150 x 120 players in a wrapping row
// with 4 px gaps. No videos: hidden, no space taken.
class MemoVideoGrid : public QWidget {
  Q_OBJECT
 public:
  explicit MemoVideoGrid(MemoCardState* card, QWidget* parent = nullptr);

  static constexpr int kSpacing = 4;

  const QList<InlineVideoPlayer*>& players() const { return players_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  void refreshVeils();
  void placePlayers();

  MemoCardState* card_;
  QList<InlineVideoPlayer*> players_;
};
