/*
 * Keeps one file card per file path of the card's memo. refresh is connected to the card's
 * revealedChanged signal. When the memo's file paths differ from the ones last built, refresh
 * rebuilds every card; otherwise it only updates each card's veil and open-media callback. Rebuilt
 * cards get long-press and secured-tap hooks that go through CardMediaHooks with their index and
 * the "file" kind. They capture the card as a QPointer, so they do nothing after the card state is
 * destroyed.
 */
#include "widgets/memo_file_list.h"

#include <QPointer>
#include <QVBoxLayout>

#include "widgets/file_card_widget.h"
#include "widgets/card_media_hooks.h"
#include "widgets/memo_card_state.h"

namespace {
// Paired with a card's index to form its secured and reveal keys, e.g. keyOf("file", 0) for the
// first card.
const QString kKind = QStringLiteral("file");
// One scheduler for every file list, handed to each card created after it is set.
DelayScheduler*& scheduler() {
  static DelayScheduler* s = nullptr;
  return s;
}
}  // namespace

MemoFileList::MemoFileList(MemoCardState* card, QWidget* parent) : QWidget(parent), card_(card) {
  setObjectName(QStringLiteral("memoFileList"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Without a card there is no refresh, and rebuild finds no paths, leaving the list empty.
  if (card_) connect(card_, &MemoCardState::revealedChanged, this, &MemoFileList::refresh);
  rebuild();
}

void MemoFileList::setSchedulerForTest(DelayScheduler* s) { scheduler() = s; }

void MemoFileList::refresh() {
  // A changed path list forces a full rebuild; an unchanged one keeps the existing card widgets.
  const QStringList now = card_ && card_->memo() ? card_->memo()->filePaths : QStringList();
  if (now != paths_) {
    rebuild();
    return;
  }
  // Only reached with matching paths, so a non-empty rows_ means card_ and its memo exist.
  for (int i = 0; i < rows_.size(); ++i) {
    syncOpenMedia(rows_[i]);
    rows_[i]->setVeil(card_->memo()->isMediaSecured(kKind, i),
                      card_->revealedMedia().contains(CardMediaHooks::keyOf(kKind, i)));
  }
}

// The card's onOpenMedia comes and goes with the window's width; the rows follow it.
void MemoFileList::syncOpenMedia(FileCardWidget* row) {
  // Clears the callback instead of leaving one the card has since dropped.
  if (!card_ || !card_->onOpenMedia) {
    row->onOpenMedia = {};
    return;
  }
  QPointer<MemoCardState> card(card_);
  // Looks up the card's callback at call time, so later changes on the card reach existing cards.
  row->onOpenMedia = [card](SidePanelContentPtr content) {
    if (card && card->onOpenMedia) card->onOpenMedia(std::move(content));
  };
}

void MemoFileList::rebuild() {
  // Safe to cast: the constructor installed a QVBoxLayout.
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  // Cards go first; the takeAt loop then frees the spacer items still in the layout.
  for (FileCardWidget* row : rows_) {
    layout->removeWidget(row);
    delete row;
  }
  rows_.clear();
  while (QLayoutItem* item = layout->takeAt(0)) delete item;

  // Saved so the next refresh can compare against it.
  paths_ = card_ && card_->memo() ? card_->memo()->filePaths : QStringList();
  for (int i = 0; i < paths_.size(); ++i) {
    const bool secured = card_->memo()->isMediaSecured(kKind, i);
    const bool revealed = card_->revealedMedia().contains(CardMediaHooks::keyOf(kKind, i));
    auto* row = new FileCardWidget(paths_[i], secured, revealed, this, scheduler());
    QPointer<MemoCardState> card(card_);
    // The card and its index are captured by value; rebuild deletes the card together with these
    // lambdas.
    row->onLongPressStart = [card, row, i](QPoint global) {
      if (card) CardMediaHooks::openMenu(card, row, kKind, i, global);
    };
    row->onSecuredTap = [card, row, i] {
      if (card) CardMediaHooks::reveal(card, row, kKind, i);
    };
    syncOpenMedia(row);
    layout->addWidget(row);
    // 4 px follow every card, including the last.
    layout->addSpacing(4);
    rows_.append(row);
  }
  // The card count changed the size hint; with a fixed vertical policy, no cards means no height.
  updateGeometry();
}
