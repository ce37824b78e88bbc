#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "models/side_panel_content.h"

class Memo;

// The memos of the chosen day, grouped by hour. It reads the day's memos whenever the main
// window rebuilds it; the main window keeps one instance, so its scroll position survives.
class MemoListWidget : public QWidget {
  Q_OBJECT
 public:
  struct Fields {
    QDateTime date;
    std::optional<QString> highlightedMemoId;
    std::function<void(std::shared_ptr<Memo>)> onQuoteMemo;
    std::function<void(std::shared_ptr<Memo>)> onEditMemo;
    std::function<void(QDateTime day, QString memoId)> onQuoteNavigate;
    // Given only in windows at least 1000 px wide: media then open in the side panel.
    std::function<void(SidePanelContentPtr)> onOpenMedia;
    bool showCalendarEvents = true;
    bool readOnly = false;
    std::optional<QList<std::shared_ptr<Memo>>> memos;  // a fixed subset instead of the day's memos
  };

  explicit MemoListWidget(QWidget* parent = nullptr);

  void setFields(Fields fields);
  const Fields& fields() const { return fields_; }

 private:
  Fields fields_;
};
