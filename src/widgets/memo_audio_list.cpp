/*
 * Keeps one audio player row per audio path of the card's memo. The card's revealedChanged signal
 * drives refresh. refresh rebuilds every row only when the path list has changed; otherwise it
 * updates each row's veil and open-media callback in place. Each rebuilt row gets long-press and
 * secured-tap hooks that pass its index to CardMediaHooks. These hooks hold the card through a
 * QPointer, so they do nothing once the card state is gone.
 */
#include "widgets/memo_audio_list.h"

#include <QPointer>
#include <QVBoxLayout>

#include "widgets/audio_player_widget.h"
#include "widgets/card_media_hooks.h"
#include "widgets/memo_card_state.h"

namespace {
// Combined with a row index for secured checks and reveal keys, e.g. row 2 is looked up as
// keyOf("aud", 2).
const QString kKind = QStringLiteral("aud");
// Shared by every audio list and passed as it stands to each row built afterwards.
DelayScheduler*& scheduler() {
  static DelayScheduler* s = nullptr;
  return s;
}
}  // namespace

MemoAudioList::MemoAudioList(MemoCardState* card, QWidget* parent) : QWidget(parent), card_(card) {
  setObjectName(QStringLiteral("memoAudioList"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // With no card the list is never refreshed and rebuild finds no paths, so it stays empty.
  if (card_) connect(card_, &MemoCardState::revealedChanged, this, &MemoAudioList::refresh);
  rebuild();
}

void MemoAudioList::setSchedulerForTest(DelayScheduler* s) { scheduler() = s; }

void MemoAudioList::refresh() {
  // Equal path lists keep the existing player widgets, and only their veils change.
  const QStringList now = card_ && card_->memo() ? card_->memo()->audioPaths : QStringList();
  if (now != paths_) {
    rebuild();
    return;
  }
  // Reached only when the paths match the memo's, so non-empty rows imply that card_ and its memo
  // are non-null here.
  for (int i = 0; i < rows_.size(); ++i) {
    syncOpenMedia(rows_[i]);
    rows_[i]->setVeil(card_->memo()->isMediaSecured(kKind, i),
                      card_->revealedMedia().contains(CardMediaHooks::keyOf(kKind, i)));
  }
}

// The card's onOpenMedia comes and goes with the window's width; the rows follow it.
void MemoAudioList::syncOpenMedia(AudioPlayerWidget* row) {
  // An empty callback is set, so a row never keeps one the card no longer offers.
  if (!card_ || !card_->onOpenMedia) {
    row->setOnOpenMedia({});
    return;
  }
  // The row's callback forwards to whatever the card holds at call time and re-checks both the
  // card and its callback.
  QPointer<MemoCardState> card(card_);
  row->setOnOpenMedia([card](SidePanelContentPtr content) {
    if (card && card->onOpenMedia) card->onOpenMedia(std::move(content));
  });
}

void MemoAudioList::rebuild() {
  // The static_cast holds because the constructor installed a QVBoxLayout.
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  // Rows are deleted first; the takeAt loop then deletes the spacer items left between them.
  for (AudioPlayerWidget* row : rows_) {
    layout->removeWidget(row);
    delete row;
  }
  rows_.clear();
  while (QLayoutItem* item = layout->takeAt(0)) delete item;

  // Records which paths this build reflects, so refresh can tell when a rebuild is due.
  paths_ = card_ && card_->memo() ? card_->memo()->audioPaths : QStringList();
  for (int i = 0; i < paths_.size(); ++i) {
    const bool secured = card_->memo()->isMediaSecured(kKind, i);
    const bool revealed = card_->revealedMedia().contains(CardMediaHooks::keyOf(kKind, i));
    auto* row = new AudioPlayerWidget(paths_[i], secured, revealed, this, scheduler());
    QPointer<MemoCardState> card(card_);
    // The row pointer and index are captured by value; the lambdas are members of the row and are
    // deleted with it on the next rebuild.
    row->onLongPressStart = [card, row, i](QPoint global) {
      if (card) CardMediaHooks::openMenu(card, row, kKind, i, global);
    };
    row->onSecuredTap = [card, row, i] {
      if (card) CardMediaHooks::reveal(card, row, kKind, i);
    };
    syncOpenMedia(row);
    layout->addWidget(row);
    layout->addSpacing(4);
    rows_.append(row);
  }
  // The size hint changed with the row count; with the fixed vertical policy it becomes the list's
  // height.
  updateGeometry();
}
