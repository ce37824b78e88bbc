#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include "core/memos/memo.h"
#include "ui/cards/media/card_media_hooks.h"
#include "ui/cards/memo_card_state.h"

class DelayScheduler;

// The rows of one kind of attachment in a memo card (audio players, file cards): one row a path,
// each followed by 4 px, and no size at all when the memo has none. Rows are kept across redraws
// of the card while the memo's paths stay the same; only their veils and the open-media callback
// follow the card. It reads the memo, the revealed things and the callbacks from the card's state.
//
// A Row is made as Row(path, secured, revealed, parent, scheduler) and has setVeil(secured,
// revealed), setOnOpenMedia(callback), onLongPressStart(QPoint) and onSecuredTap().
template <class Row>
class MediaRowList : public QWidget {
 public:
  const QList<Row*>& rows() const { return rows_; }

  // Re-reads the memo and the revealed attachments (connected to the card's redraws).
  void refresh() {
    if (pathsNow() != paths_) {
      rebuild();
      return;
    }
    for (int i = 0; i < rows_.size(); ++i) {
      syncOpenMedia(rows_[i]);
      rows_[i]->setVeil(card_->memo()->isMediaSecured(kind_, i),
                        card_->revealedMedia().contains(CardMediaHooks::keyOf(kind_, i)));
    }
  }

  // Long-press timers of the rows (tests); nullptr: the real ones.
  static void setSchedulerForTest(DelayScheduler* scheduler) { testScheduler() = scheduler; }

 protected:
  MediaRowList(MemoCardState* card, QString kind, QStringList Memo::*paths, QWidget* parent)
      : QWidget(parent), card_(card), kind_(std::move(kind)), pathsField_(paths) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (card_) QObject::connect(card_, &MemoCardState::revealedChanged, this, [this] { refresh(); });
    rebuild();
  }

 private:
  static DelayScheduler*& testScheduler() {
    static DelayScheduler* s = nullptr;
    return s;
  }

  QStringList pathsNow() const { return card_ && card_->memo() ? (*card_->memo()).*pathsField_ : QStringList(); }

  // The card's onOpenMedia comes and goes with the window's width; the rows follow it.
  void syncOpenMedia(Row* row) {
    if (!card_ || !card_->onOpenMedia) {
      row->setOnOpenMedia({});
      return;
    }
    QPointer<MemoCardState> card(card_);
    row->setOnOpenMedia([card](SidePanelContentPtr content) {
      if (card && card->onOpenMedia) card->onOpenMedia(std::move(content));
    });
  }

  void rebuild() {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    for (Row* row : rows_) {
      layout->removeWidget(row);
      delete row;
    }
    rows_.clear();
    while (QLayoutItem* item = layout->takeAt(0)) delete item;

    paths_ = pathsNow();
    for (int i = 0; i < paths_.size(); ++i) {
      const bool secured = card_->memo()->isMediaSecured(kind_, i);
      const bool revealed = card_->revealedMedia().contains(CardMediaHooks::keyOf(kind_, i));
      auto* row = new Row(paths_[i], secured, revealed, this, testScheduler());
      QPointer<MemoCardState> card(card_);
      const QString kind = kind_;
      row->onLongPressStart = [card, row, kind, i](QPoint global) {
        if (card) CardMediaHooks::openMenu(card, row, kind, i, global);
      };
      row->onSecuredTap = [card, row, kind, i] {
        if (card) CardMediaHooks::reveal(card, row, kind, i);
      };
      syncOpenMedia(row);
      layout->addWidget(row);
      layout->addSpacing(4);
      rows_.append(row);
    }
    updateGeometry();
  }

  MemoCardState* card_;
  QString kind_;
  QStringList Memo::*pathsField_;
  QStringList paths_;
  QList<Row*> rows_;
};
