#pragma once

#include "ui/cards/media/audio_player_widget.h"
#include "ui/cards/media/media_row_list.h"

// The audio clips of a memo card, each an inline player row; players are kept across redraws of
// the card.
class MemoAudioList : public MediaRowList<AudioPlayerWidget> {
  Q_OBJECT
 public:
  explicit MemoAudioList(MemoCardState* card, QWidget* parent = nullptr);
};
