/*
 * Builds one inline player per stored video path and hands the players to the shared grid: a lone
 * video is marked single, and two or more are sized 150 x 120. Each player starts with its secured
 * and revealed state from the card. It gets a long press that opens the attachment menu and a
 * secured tap that asks to reveal it. Afterwards it follows revealedChanged through refreshVeils.
 */
#include "ui/cards/media/memo_video_grid.h"

#include "ui/cards/media/inline_video_player.h"
#include "ui/cards/media/media_actions.h"
#include "ui/cards/media/media_menu.h"
#include "ui/cards/memo_card_state.h"

namespace {
const QString kVid = QStringLiteral("vid");
}  // namespace

MemoVideoGrid::MemoVideoGrid(MemoCardState* card, QWidget* parent) : MemoMediaGrid(card, parent) { build(); }

void MemoVideoGrid::build() {
  const QStringList paths = card_ ? card_->memo()->videoPaths : QStringList();
  // Passed to each player so a lone video can take its full-width form.
  const bool single = paths.size() == 1;
  for (int i = 0; i < paths.size(); ++i) {
    const bool secured = card_->memo()->isMediaSecured(kVid, i);
    // Revealed means key (vid, i) is in the card's revealed set.
    const bool revealed = card_->revealedMedia().contains(MediaActions::keyOf(kVid, i));
    // The player resolves the stored path itself and shows a refused one as unplayable.
    auto* player = new InlineVideoPlayer(paths[i], single, secured, revealed, this);
    player->onLongPressStart = [this, i](QPoint globalPos) { MediaMenu::show(card_, this, kVid, i, globalPos); };
    player->onSecuredTap = [this, i] { MediaActions::revealSecured(card_, this, kVid, i); };
    // Opening goes through the card, so a tap uses whatever callback the card holds at that
    // moment; when the card had none at build time the player gets none at all.
    player->onOpenMedia = [this](SidePanelContentPtr content) { card_->openMedia(std::move(content)); };
    if (!card_->onOpenMedia) player->onOpenMedia = nullptr;
    players_.append(player);
  }
  setItems(QList<QWidget*>(players_.begin(), players_.end()), QSize(150, 120));
}

void MemoVideoGrid::refreshVeils() {
  // Players are in memo order, so player i is re-veiled from attachment i's current secured flag
  // and reveal state.
  for (int i = 0; i < players_.size(); ++i) {
    players_[i]->setVeil(card_->memo()->isMediaSecured(kVid, i),
                         card_->revealedMedia().contains(MediaActions::keyOf(kVid, i)));
  }
}
