#include "widgets/memo_audio_list.h"

#include "widgets/memo_card_state.h"

MemoAudioList::MemoAudioList(MemoCardState* card, QWidget* parent) : QWidget(parent), card_(card) {}
