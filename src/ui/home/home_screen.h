#pragma once

#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "core/memos/memo.h"
#include "core/memos/quoted_memo_info.h"
#include "ui/viewers/side_panel_content.h"
#include "ui/home/home_layout.h"
#include "core/base/date_time.h"
#include "ui/kit/view_env.h"

class CalendarWidget;
class InputWidget;
class MemoListWidget;
class Navigator;
class QToolButton;
class SidePanelWidget;
class StickyPager;
class TimelinePageIndicator;
class TimelineViewWidget;
class UpdateDialog;

// The one window of the app: the date strip, the Memos / Timeline pager with its indicator,
// the composer and, in wide windows, the side panel. It owns the state its children share and
// hands it down on every rebuild; children report back only through the callbacks below.
// It rebuilds when a memo was added, a sync completed, a memo arrived from the web, the mesh
// came up, on refresh and when an update is ready.
class HomeScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHighlightMs = 1400;

  explicit HomeScreen(QWidget* parent = nullptr, ViewEnv env = {});
  ~HomeScreen() override;

  // State.
  const DateTime& selectedDate() const { return selectedDate_; }
  const DateTime& lastActiveDay() const { return lastActiveDay_; }
  const std::optional<QString>& highlightedMemoId() const { return highlightedMemoId_; }
  const std::optional<QuotedMemoInfo>& quotedMemo() const { return quotedMemo_; }
  const MemoPtr& editingMemo() const { return editingMemo_; }
  const SidePanelContentPtr& sidePanelContent() const { return sidePanelContent_; }
  int currentPage() const { return currentPage_; }
  bool showCalendarEvents() const { return showCalendarEvents_; }
  const HomeLayout& layoutNow() const { return layout_; }

  // Children (nullptr when not shown: the date strip at minimal, the panel without content).
  Navigator* navigator() const { return navigator_; }
  QWidget* column() const { return column_; }
  CalendarWidget* calendar() const { return calendar_; }
  TimelinePageIndicator* pageIndicator() const { return indicator_; }
  StickyPager* pager() const { return pager_; }
  MemoListWidget* memoList() const { return memoList_; }
  TimelineViewWidget* timeline() const { return timeline_; }
  InputWidget* composer() const { return input_; }
  SidePanelWidget* sidePanel() const { return sidePanel_; }
  QToolButton* todayButton() const { return todayButton_; }
  UpdateDialog* updateDialog() const;

  // Callbacks handed to the children.
  void onDateSelected(QDate day);
  void goToToday();
  void openSearch();
  void onRefreshSync();
  void onMemoAdded(const QString& memoId);
  void onQuoteNavigate(const DateTime& day, const QString& memoId);
  void onQuoteMemo(const MemoPtr& memo);
  void onEditMemo(const MemoPtr& memo);
  void onEditCancelled();
  void onQuoteCancelled();
  void onOpenMedia(SidePanelContentPtr content);
  void closeSidePanel();
  void onPageSelected(int page);
  void onShowEventsChanged(bool value);

  // The app came back to the foreground (or left it).
  void handleApplicationStateChanged(Qt::ApplicationState state);

  // Re-reads the services and hands every child its fields again.
  void rebuild();

 signals:
  void rebuilt();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void highlight(const QString& memoId);
  void onUpdateReady();
  void ensureCalendar(bool shown);
  void layoutTodayButton();
  void styleTodayButton();

  ViewEnv env_;

  DateTime selectedDate_;
  DateTime lastActiveDay_;
  std::optional<QString> highlightedMemoId_;
  std::optional<QuotedMemoInfo> quotedMemo_;
  MemoPtr editingMemo_;
  SidePanelContentPtr sidePanelContent_;
  int currentPage_ = 0;
  bool showCalendarEvents_ = true;
  HomeLayout layout_;
  bool focusedOnce_ = false;

  Navigator* navigator_ = nullptr;
  QWidget* home_ = nullptr;
  QWidget* column_ = nullptr;
  CalendarWidget* calendar_ = nullptr;
  TimelinePageIndicator* indicator_ = nullptr;
  StickyPager* pager_ = nullptr;
  QWidget* memosPage_ = nullptr;
  MemoListWidget* memoList_ = nullptr;
  QToolButton* todayButton_ = nullptr;
  TimelineViewWidget* timeline_ = nullptr;
  InputWidget* input_ = nullptr;
  SidePanelWidget* sidePanel_ = nullptr;
  QPointer<UpdateDialog> updateDialog_;
};
