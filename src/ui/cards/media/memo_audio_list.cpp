/*
 * Binds the shared row list to the memo's audio paths under the "aud" kind, with one
 * AudioPlayerWidget row each.
 */
#include "ui/cards/media/memo_audio_list.h"

MemoAudioList::MemoAudioList(MemoCardState* card, QWidget* parent)
    : MediaRowList(card, QStringLiteral("aud"), &Memo::audioPaths, parent) {
  setObjectName(QStringLiteral("memoAudioList"));
}
