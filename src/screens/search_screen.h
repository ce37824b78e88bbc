#pragma once

#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <optional>

// The search page, pushed as a full page. It ends with a result map {"date": the memo's
// date as a DateTime in a QVariant, "memoId": QString} when the user picks a memo, or with no result when closed.
class SearchScreen : public QWidget {
  Q_OBJECT
 public:
  explicit SearchScreen(std::optional<QString> initialQuery = {}, QWidget* parent = nullptr);

  const std::optional<QString>& initialQuery() const { return initialQuery_; }
  // Ends the page with a picked memo.
  void finishWith(const QVariantMap& result);
  void closeViewer();

 private:
  std::optional<QString> initialQuery_;
};
