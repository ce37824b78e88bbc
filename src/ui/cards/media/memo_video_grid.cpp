#include "ui/cards/media/memo_video_grid.h"

#include <QResizeEvent>
#include <algorithm>

#include "ui/cards/media/inline_video_player.h"
#include "ui/cards/media/media_actions.h"
#include "ui/cards/media/media_flow_layout.h"
#include "ui/cards/media/media_menu.h"
#include "ui/cards/memo_card_state.h"

namespace {
const QString kVid = QStringLiteral("vid");
}  // namespace

MemoVideoGrid::MemoVideoGrid(MemoCardState* card, QWidget* parent) : QWidget(parent), card_(card) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  build();
  if (card_) connect(card_, &MemoCardState::revealedChanged, this, &MemoVideoGrid::refreshVeils);
}

void MemoVideoGrid::build() {
  const QStringList paths = card_ ? card_->memo()->videoPaths : QStringList();
  setVisible(!paths.isEmpty());
  const bool single = paths.size() == 1;
  for (int i = 0; i < paths.size(); ++i) {
    const bool secured = card_->memo()->isMediaSecured(kVid, i);
    const bool revealed = card_->revealedMedia().contains(MediaActions::keyOf(kVid, i));
    // The player resolves the stored path itself and shows a refused one as unplayable.
    auto* player = new InlineVideoPlayer(paths[i], single, secured, revealed, this);
    player->onLongPressStart = [this, i](QPoint globalPos) { MediaMenu::show(card_, this, kVid, i, globalPos); };
    player->onSecuredTap = [this, i] { MediaActions::revealSecured(card_, this, kVid, i); };
    player->onOpenMedia = [this](SidePanelContentPtr content) { card_->openMedia(std::move(content)); };
    if (!card_->onOpenMedia) player->onOpenMedia = nullptr;
    players_.append(player);
  }
  placePlayers();
}

void MemoVideoGrid::refreshVeils() {
  for (int i = 0; i < players_.size(); ++i) {
    players_[i]->setVeil(card_->memo()->isMediaSecured(kVid, i),
                         card_->revealedMedia().contains(MediaActions::keyOf(kVid, i)));
  }
}

int MemoVideoGrid::heightForWidth(int width) const {
  if (players_.isEmpty()) return 0;
  if (players_.size() == 1) return players_[0]->heightForWidth(width);
  QList<QSize> sizes;
  sizes.fill(QSize(150, 120), players_.size());
  return MediaFlowLayout::heightOf(MediaFlowLayout::place(sizes, width, kSpacing));
}

QSize MemoVideoGrid::sizeHint() const {
  if (players_.isEmpty()) return {0, 0};
  const int w = std::max(width(), 200);
  return {w, heightForWidth(w)};
}

void MemoVideoGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placePlayers();
}

void MemoVideoGrid::placePlayers() {
  if (players_.isEmpty()) return;
  if (players_.size() == 1) {
    players_[0]->setGeometry(0, 0, width(), players_[0]->heightForWidth(width()));
    return;
  }
  QList<QSize> sizes;
  sizes.fill(QSize(150, 120), players_.size());
  const QList<QRect> placed = MediaFlowLayout::place(sizes, width(), kSpacing);
  for (int i = 0; i < players_.size(); ++i) players_[i]->setGeometry(placed[i]);
}
