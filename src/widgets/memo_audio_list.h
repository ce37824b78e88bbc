#pragma once

#include <QList>
#include <QWidget>

class AudioPlayerWidget;
class DelayScheduler;
class MemoCardState;

// The audio clips of a memo card, each an inline player row followed by 4 px; no size at all
// when the memo has none. Rows keep their players across redraws of the card; only their veils
// follow the card's revealed attachments.
// It reads the memo, the revealed things and the callbacks from the card's state.
class MemoAudioList : public QWidget {
  Q_OBJECT
 public:
  explicit MemoAudioList(MemoCardState* card, QWidget* parent = nullptr);

  const QList<AudioPlayerWidget*>& rows() const { return rows_; }
  // Re-reads the memo and the revealed attachments (connected to the card's redraws).
  void refresh();

  // Long-press timers of the rows (tests); nullptr: the real ones.
  static void setSchedulerForTest(DelayScheduler* scheduler);

 private:
  void rebuild();
  void syncOpenMedia(AudioPlayerWidget* row);

  MemoCardState* card_;
  QStringList paths_;
  QList<AudioPlayerWidget*> rows_;
};
