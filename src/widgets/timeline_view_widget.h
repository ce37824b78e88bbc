#pragma once

#include <QWidget>

#include "utils/date_time.h"

// The 24-hour timeline of the chosen day. Rebuilt with new fields by the main window.
class TimelineViewWidget : public QWidget {
  Q_OBJECT
 public:
  struct Fields {
    DateTime date;
    bool showCalendarEvents = true;
  };

  explicit TimelineViewWidget(QWidget* parent = nullptr);

  void setFields(Fields fields);
  const Fields& fields() const { return fields_; }

 private:
  Fields fields_;
};
