#pragma once

#include <QDialog>

#include "core/memos/memo.h"
#include "ui/timeline/timeline_colors.h"

class QLabel;

// The popup a tap on a timeline marker, block or chip opens: the memo's kind, time and location,
// its title and two more lines of its masked text, and its media kinds. It reads the memo once and
// closes on a tap outside it (or Escape).
class TimelinePreviewPopup : public QDialog {
  Q_OBJECT
 public:
  TimelinePreviewPopup(const MemoPtr& memo, const TimelineColors& colors, QWidget* parent = nullptr);

  const MemoPtr& memo() const { return memo_; }
  // The texts shown, top to bottom (time, location, title, body), empty ones left out.
  QStringList texts() const;

  // Centres the popup over `anchor`'s window and shows it (not blocking).
  void present(QWidget* anchor);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  MemoPtr memo_;
  TimelineColors colors_;
  QList<QLabel*> textLabels_;
};
