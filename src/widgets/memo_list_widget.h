#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "models/memo.h"
#include "models/side_panel_content.h"
#include "utils/date_time.h"

// The memos of the chosen day, grouped by hour. It reads the day's memos whenever the main
// window rebuilds it; the main window keeps one instance, so its scroll position survives.
class MemoListWidget : public QWidget {
  Q_OBJECT
 public:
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

  explicit MemoListWidget(QWidget* parent = nullptr);

  void setFields(Fields fields);
  const Fields& fields() const { return fields_; }

 private:
  Fields fields_;
};
