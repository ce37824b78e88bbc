#pragma once

#include <QFrame>

#include "core/memos/memo.h"
#include "ui/timeline/timeline_colors.h"

class QLabel;

// The small card shown beside a timeline marker, block or chip while the pointer rests on it:
// the time, the location, and the first three lines of the memo's masked text. It never shows
// what a memo card elsewhere has revealed.
class TimelineHoverCard : public QFrame {
  Q_OBJECT
 public:
  TimelineHoverCard(const MemoPtr& memo, const TimelineColors& colors, QWidget* parent = nullptr);

  const MemoPtr& memo() const { return memo_; }
  // The texts shown, top to bottom (time, location, title, body), empty ones left out.
  QStringList texts() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  MemoPtr memo_;
  TimelineColors colors_;
  QList<QLabel*> textLabels_;
};
