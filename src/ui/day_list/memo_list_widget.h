#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/memos/memo.h"
#include "ui/viewers/side_panel_content.h"
#include "core/base/date_time.h"
#include "ui/day_list/memo_deletion.h"
#include "ui/day_list/memo_list_chunks.h"
#include "ui/cards/swipeable_memo_card.h"
#include "ui/kit/view_env.h"

class QDialog;
class QLabel;
class QScrollArea;
class QVariantAnimation;

// The memos of the chosen day, grouped by hour. It reads the day's memos whenever the main
// window rebuilds it; the main window keeps one instance, so its scroll position survives.
//
// The list is built lazily: hour groups are joined into chunks of at least five memos, and only
// the chunks near the visible area exist as widgets (with their cards); the others are
// placeholders of estimated height. It keeps the one card whose delete strip is open, tells every
// card when to forget what it revealed (a tap on the list background), scrolls to and blinks a
// newly highlighted memo, and deletes memos.
class MemoListWidget : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPadding = 16;
  static constexpr int kDefaultCacheExtent = 250;
  // While a highlight is set everything is built, so the highlighted card exists to scroll to.
  static constexpr int kHighlightCacheExtent = 100000;
  static constexpr int kBlinkMs = 400;
  static constexpr int kScrollMs = 300;
  static constexpr double kScrollAlignment = 0.3;

  struct Fields {
    DateTime date;
    std::optional<QString> highlightedMemoId;
    std::function<void(MemoPtr)> onQuoteMemo;
    std::function<void(MemoPtr)> onEditMemo;
    std::function<void(DateTime day, QString memoId)> onQuoteNavigate;
    // Given only in windows at least 1000 px wide: media then open in the side panel.
    std::function<void(SidePanelContentPtr)> onOpenMedia;
    bool showCalendarEvents = true;
    bool readOnly = false;
    std::optional<QList<MemoPtr>> memos;  // a fixed subset instead of the day's memos
  };

  explicit MemoListWidget(QWidget* parent = nullptr, ViewEnv env = {});
  ~MemoListWidget() override;

  void setFields(Fields fields);
  const Fields& fields() const { return fields_; }

  // State.
  const std::optional<QString>& openSwipeMemoId() const { return openSwipeMemoId_; }
  int swipeResetCounter() const { return swipeResetCounter_; }
  bool isEmptyState() const;
  // The chunks of the day: each is the list of its hours.
  QList<QList<int>> chunkHours() const;
  int builtChunkCount() const;
  // The card of a memo when its chunk is built, else nullptr.
  SwipeableMemoCard* cardFor(const QString& memoId) const;
  QList<SwipeableMemoCard*> builtCards() const;
  QScrollArea* scrollArea() const { return scroll_; }
  QDialog* recurringDeleteDialog() const;
  double blinkValue() const { return blinkValue_; }

  // The list's actions (also reached through the cards and the background).
  void closeAllSwipes();
  void deleteMemo(const MemoPtr& memo);
  void showRecurringDeleteDialog(const MemoPtr& memo);

  // Test seam: the store and service operations a deletion calls.
  void setDeletionOps(MemoDeletion::Ops ops);

 signals:
  // A deletion finished (successfully) and the list was built again.
  void deletionFinished(const QString& memoId);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Item {
    QStringList signature;  // "hour/id" for each memo, in order
    MemoListChunks::Chunk chunk;
    int memoCount = 0;
    int y = 0;
    int height = 0;
    bool measured = false;
    QPointer<QWidget> widget;
  };

  void rebuild();
  void layoutItems();
  int placeItems(int width);
  QWidget* buildChunk(Item& item, int width);
  void dropChunk(Item& item);
  void updateCard(SwipeableMemoCard* card, const MemoPtr& memo);
  SwipeableMemoCard::Fields cardFields(const MemoPtr& memo);
  void scheduleLayout();
  void applyColors();
  void setupColorAnimation();
  void setBlinkValue(double value);
  void scrollToHighlightedMemo();
  void playBlinkAnimation();
  void animateBlinkTo(double target, std::function<void()> then);
  void finishDeletion(const QString& memoId, QFuture<MemoDeletion::Result> deletion);
  int estimateHeight(const Item& item) const;

  ViewEnv env_;
  Fields fields_;
  bool hasFields_ = false;
  std::optional<QString> openSwipeMemoId_;
  int swipeResetCounter_ = 0;
  MemoDeletion::Ops ops_;

  QScrollArea* scroll_;
  QWidget* content_;
  QLabel* empty_;
  std::vector<Item> items_;
  QHash<QString, QPointer<SwipeableMemoCard>> cards_;
  bool layoutPending_ = false;
  bool inLayout_ = false;
  double averageCardHeight_ = 96;

  QVariantAnimation* colorAnimation_;
  QVariantAnimation* blink_;
  double blinkValue_ = 0;
  QVariantAnimation* scrollAnimation_;
  QPointer<QDialog> recurringDialog_;
};
