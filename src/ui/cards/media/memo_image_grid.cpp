#include "ui/cards/media/memo_image_grid.h"

#include <QResizeEvent>
#include <optional>
#include <stdexcept>

#include "core/store/path_service.h"
#include "ui/viewers/image_viewer_screen.h"
#include "ui/cards/media/media_actions.h"
#include "ui/cards/media/media_flow_layout.h"
#include "ui/cards/media/media_image_tile.h"
#include "ui/cards/media/media_menu.h"
#include "ui/cards/memo_card_state.h"
#include "ui/kit/navigator.h"

namespace {
const QString kImg = QStringLiteral("img");

// A stored path the data folder refuses is skipped (drawn as unreadable), never fatal.
std::optional<QString> resolve(const QString& stored) {
  try {
    return PathService::resolveMedia(MediaKind::image, stored);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}
}  // namespace

MemoImageGrid::MemoImageGrid(MemoCardState* card, QWidget* parent) : QWidget(parent), card_(card) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  build();
  if (card_) connect(card_, &MemoCardState::revealedChanged, this, &MemoImageGrid::refreshVeils);
}

QSize MemoImageGrid::tileSize(int count) {
  if (count <= 1) return {};
  if (count == 2) return {180, 120};
  return {120, 120};
}

MemoImageGrid::ViewerList MemoImageGrid::viewerListFor(const MemoCardState& card, int index) {
  ViewerList list;
  const QStringList& paths = card.memo()->imagePaths;
  for (int i = 0; i < paths.size(); ++i) {
    if (MediaActions::isVeiled(card, kImg, i)) continue;  // never show what was not unlocked
    const auto absolute = resolve(paths[i]);
    if (!absolute) continue;
    if (i == index) list.initialIndex = static_cast<int>(list.paths.size());
    list.paths.append(*absolute);
  }
  return list;
}

void MemoImageGrid::build() {
  const QStringList paths = card_ ? card_->memo()->imagePaths : QStringList();
  setVisible(!paths.isEmpty());
  const QSize size = tileSize(static_cast<int>(paths.size()));
  for (int i = 0; i < paths.size(); ++i) {
    auto* tile = new MediaImageTile(resolve(paths[i]), size, MediaActions::isVeiled(*card_, kImg, i), this);
    tile->onTap = [this, i] {
      if (MediaActions::isVeiled(*card_, kImg, i)) MediaActions::revealSecured(card_, this, kImg, i);
      else openImageViewer(i);
    };
    tile->onLongPress = [this, i](QPoint globalPos) { MediaMenu::show(card_, this, kImg, i, globalPos); };
    if (size.isEmpty()) connect(tile, &MediaImageTile::pictureChanged, this, [this] {
        updateGeometry();
        placeTiles();
      });
    tiles_.append(tile);
  }
  placeTiles();
}

void MemoImageGrid::refreshVeils() {
  for (int i = 0; i < tiles_.size(); ++i) tiles_[i]->setVeiled(MediaActions::isVeiled(*card_, kImg, i));
}

int MemoImageGrid::heightForWidth(int width) const {
  if (tiles_.isEmpty()) return 0;
  if (tiles_.size() == 1) return tiles_[0]->heightForWidth(width);
  QList<QSize> sizes;
  for (MediaImageTile* t : tiles_) sizes.append(t->size());
  return MediaFlowLayout::heightOf(MediaFlowLayout::place(sizes, width, kSpacing));
}

QSize MemoImageGrid::sizeHint() const {
  if (tiles_.isEmpty()) return {0, 0};
  const int w = std::max(width(), 200);
  return {w, heightForWidth(w)};
}

void MemoImageGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeTiles();
}

void MemoImageGrid::placeTiles() {
  if (tiles_.isEmpty()) return;
  if (tiles_.size() == 1) {
    tiles_[0]->setGeometry(0, 0, width(), tiles_[0]->heightForWidth(width()));
    return;
  }
  QList<QSize> sizes;
  for (MediaImageTile* t : tiles_) sizes.append(t->size());
  const QList<QRect> placed = MediaFlowLayout::place(sizes, width(), kSpacing);
  for (int i = 0; i < tiles_.size(); ++i) tiles_[i]->setGeometry(placed[i]);
}

void MemoImageGrid::openImageViewer(int index) {
  const ViewerList list = viewerListFor(*card_, index);
  if (list.initialIndex < 0 || list.paths.isEmpty()) return;
  if (card_->onOpenMedia) {
    card_->onOpenMedia(SidePanelContent::image(list.paths, list.initialIndex));
    return;
  }
  if (Navigator* nav = Navigator::of(this)) nav->push(new ImageViewerScreen(list.paths, list.initialIndex));
}
