#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <optional>

#include "utils/date_time.h"

// The search page, pushed as a full page. It ends with a Result (the picked memo's day and id)
// carried in the page's result, or with no result when closed.
class SearchScreen : public QWidget {
  Q_OBJECT
 public:
  struct Result {
    DateTime date;
    QString memoId;
  };

  explicit SearchScreen(std::optional<QString> initialQuery = {}, QWidget* parent = nullptr);

  const std::optional<QString>& initialQuery() const { return initialQuery_; }
  // Ends the page with a picked memo.
  void finishWith(const Result& result);
  // The result a popped page reported, if it was a pick.
  static std::optional<Result> resultOf(const QVariant& popped);
  void closeViewer();

 private:
  std::optional<QString> initialQuery_;
};

Q_DECLARE_METATYPE(SearchScreen::Result)
