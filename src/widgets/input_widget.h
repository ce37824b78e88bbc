#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "models/memo.h"
#include "models/quoted_memo_info.h"
#include "utils/date_time.h"
#include "widgets/view_env.h"

// The composer at the foot of the main window. The main window keeps one instance (its state
// survives rebuilds) and hands it new fields on every rebuild.
// After a save it calls onEditCancelled (an edit was saved) or onQuoteCancelled, then onMemoAdded.
class InputWidget : public QWidget {
  Q_OBJECT
 public:
  struct Fields {
    DateTime selectedDate;                            // the day new memos go to
    std::function<void(const QString&)> onMemoAdded;  // with the stored memo's id
    std::optional<QuotedMemoInfo> quotedMemo;
    std::function<void()> onQuoteCancelled;
    bool menuAllowed = true;                          // the attach menu may open
    MemoPtr editingMemo;
    std::function<void()> onEditCancelled;
  };

  explicit InputWidget(QWidget* parent = nullptr, ViewEnv env = {});

  void setFields(Fields fields);
  const Fields& fields() const { return fields_; }

 private:
  Fields fields_;
};
