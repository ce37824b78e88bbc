#pragma once

#include <QList>
#include <QWidget>

class FileCardWidget;
class DelayScheduler;
class MemoCardState;

// The file attachments of a memo card, each a file card followed by 4 px; no size at all
// when the memo has none. Cards are kept across redraws of the card; only their veils
// follow the card's revealed attachments.
// It reads the memo, the revealed things and the callbacks from the card's state.
class MemoFileList : public QWidget {
  Q_OBJECT
 public:
  explicit MemoFileList(MemoCardState* card, QWidget* parent = nullptr);

  const QList<FileCardWidget*>& rows() const { return rows_; }
  // Re-reads the memo and the revealed attachments (connected to the card's redraws).
  void refresh();

  // Long-press timers of the rows (tests); nullptr: the real ones.
  static void setSchedulerForTest(DelayScheduler* scheduler);

 private:
  void rebuild();
  void syncOpenMedia(FileCardWidget* row);

  MemoCardState* card_;
  QStringList paths_;
  QList<FileCardWidget*> rows_;
};
