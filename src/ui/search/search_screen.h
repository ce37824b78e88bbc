#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/memos/memo.h"
#include "core/base/date_time.h"

class DelayScheduler;
class MemoSearchIndex;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;

// The search page, pushed as a full page. It searches the memos' shown text as the user types,
// 300 ms after the last edit, and lists the matches newest day first with every occurrence of
// the query in bold. It ends with a Result (the picked memo's day and id) carried in the page's
// result, or with no result when closed.
class SearchScreen : public QWidget {
  Q_OBJECT
 public:
  struct Result {
    DateTime date;
    QString memoId;
  };

  static constexpr int kDebounceMs = 300;

  // `scheduler` runs the debounce and the first-frame search (nullptr: the real timers).
  explicit SearchScreen(std::optional<QString> initialQuery = {}, QWidget* parent = nullptr,
                        DelayScheduler* scheduler = nullptr);
  ~SearchScreen() override;

  const std::optional<QString>& initialQuery() const { return initialQuery_; }
  // Ends the page with a picked memo.
  void finishWith(const Result& result);
  // The result a popped page reported, if it was a pick.
  static std::optional<Result> resultOf(const QVariant& popped);
  void closeViewer();

  // The trimmed query of the last search and its matches, as shown.
  const QString& query() const { return query_; }
  const QList<MemoPtr>& results() const { return results_; }
  QLineEdit* queryField() const { return field_; }
  QListView* resultList() const { return list_; }

 signals:
  // After every search, with the query it ran for.
  void searched(const QString& query);

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void onQueryChanged(const QString& text);
  void performSearch(const QString& query);
  void clearQuery();
  void showState();
  void retranslate();
  void applyTheme();

  std::optional<QString> initialQuery_;
  DelayScheduler* scheduler_;
  quint64 debounceGeneration_ = 0;
  bool shownOnce_ = false;
  QString query_;
  QList<MemoPtr> results_;
  std::unique_ptr<MemoSearchIndex> index_;

  QToolButton* back_ = nullptr;
  QLineEdit* field_ = nullptr;
  QToolButton* clear_ = nullptr;
  QStackedWidget* body_ = nullptr;
  QLabel* hint_ = nullptr;
  QLabel* noResults_ = nullptr;
  QLabel* count_ = nullptr;
  QListView* list_ = nullptr;
  class ResultModel;
  ResultModel* model_ = nullptr;
};

Q_DECLARE_METATYPE(SearchScreen::Result)
