/*
 * Builds one tile per stored image path of the card's memo and hands the tiles to the shared grid
 * for sizing and placement. Each tile gets a tap that either asks to reveal a veiled image or
 * opens the viewer, and a long press that opens the attachment menu. The veiled flag is re-read on
 * each tap and, through refreshVeils, on each revealedChanged. viewerListFor decides what the
 * viewer may show: only unveiled images whose path resolves, with the tapped one's position
 * recomputed among them.
 */
#include "ui/cards/media/memo_image_grid.h"

#include <optional>
#include <stdexcept>

#include "core/store/path_service.h"
#include "ui/viewers/image_viewer_screen.h"
#include "ui/cards/media/media_actions.h"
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

MemoImageGrid::MemoImageGrid(MemoCardState* card, QWidget* parent) : MemoMediaGrid(card, parent) { build(); }

// Example: 1 image gives an empty size, so the grid lets the tile fill the width; 2 give 180 x
// 120; 5 give 120 x 120. Zero also returns empty, but then the grid has no items and hides.
QSize MemoImageGrid::tileSize(int count) {
  if (count <= 1) return {};
  if (count == 2) return {180, 120};
  return {120, 120};
}

// Example: paths a, b, c with b veiled; tapping c (index 2) gives paths [a, c] and initialIndex 1,
// while tapping b gives [a, c] and -1, which openImageViewer treats as nothing to open.
MemoImageGrid::ViewerList MemoImageGrid::viewerListFor(const MemoCardState& card, int index) {
  ViewerList list;
  const QStringList& paths = card.memo()->imagePaths;
  for (int i = 0; i < paths.size(); ++i) {
    if (MediaActions::isVeiled(card, kImg, i)) continue;  // never show what was not unlocked
    const auto absolute = resolve(paths[i]);
    if (!absolute) continue;
    // Set before the append, so it is the tapped image's index within the filtered list, not
    // within the memo.
    if (i == index) list.initialIndex = static_cast<int>(list.paths.size());
    list.paths.append(*absolute);
  }
  return list;
}

void MemoImageGrid::build() {
  // With no card the list is empty and the loop body, which dereferences card_, never runs.
  const QStringList paths = card_ ? card_->memo()->imagePaths : QStringList();
  const QSize size = tileSize(static_cast<int>(paths.size()));
  for (int i = 0; i < paths.size(); ++i) {
    auto* tile = new MediaImageTile(resolve(paths[i]), size, MediaActions::isVeiled(*card_, kImg, i), this);
    tile->onTap = [this, i] {
      // The veil is checked at tap time, so a tile revealed since it was built opens the viewer
      // directly.
      if (MediaActions::isVeiled(*card_, kImg, i)) MediaActions::revealSecured(card_, this, kImg, i);
      else openImageViewer(i);
    };
    tile->onLongPress = [this, i](QPoint globalPos) { MediaMenu::show(card_, this, kImg, i, globalPos); };
    // Only a single full-width image sizes itself from its picture, so only then does a loaded
    // picture change the grid's height and call for a relayout.
    if (size.isEmpty()) connect(tile, &MediaImageTile::pictureChanged, this, [this] {
        updateGeometry();
        placeItems();
      });
    tiles_.append(tile);
  }
  setItems(QList<QWidget*>(tiles_.begin(), tiles_.end()), size);
}

void MemoImageGrid::refreshVeils() {
  // Tiles were built in memo order, so tile i matches attachment (img, i).
  for (int i = 0; i < tiles_.size(); ++i) tiles_[i]->setVeiled(MediaActions::isVeiled(*card_, kImg, i));
}

void MemoImageGrid::openImageViewer(int index) {
  const ViewerList list = viewerListFor(*card_, index);
  // Nothing opens when the tapped image is veiled or unresolvable, or when no image is viewable.
  if (list.initialIndex < 0 || list.paths.isEmpty()) return;
  // A card with a side-panel callback shows the images there; otherwise a full-screen viewer is
  // pushed on the nearest navigator, and without one nothing happens.
  if (card_->onOpenMedia) {
    card_->onOpenMedia(SidePanelContent::image(list.paths, list.initialIndex));
    return;
  }
  if (Navigator* nav = Navigator::of(this)) nav->push(new ImageViewerScreen(list.paths, list.initialIndex));
}
