#pragma once

#include <QString>
#include <QWidget>

#include "core/memos/memo.h"

class MemoCardState;
class ElidedLabel;
class QLabel;

// The header of a memo card that quotes another memo: an arrow and the preview text stored when
// the quote was made. It looks the quoted memo up at every redraw; a tap leads to it. A quoted
// memo that is gone shows "Deleted memo" and takes no taps.
// It reads the memo, the revealed things and the callbacks from the card's state.
class QuotedMemoHeader : public QWidget {
  Q_OBJECT
 public:
  explicit QuotedMemoHeader(MemoCardState* card, QWidget* parent = nullptr);

  // The quoted memo: by its id, else a later version whose `originId` is that id; null when gone.
  static MemoPtr lookUp(const QString& quotedMemoId);

  // Looks the quoted memo up again and redraws.
  void refresh();
  const MemoPtr& target() const { return target_; }
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  MemoCardState* card_;
  MemoPtr target_;
  QLabel* icon_ = nullptr;
  ElidedLabel* text_ = nullptr;
};
