#pragma once

#include <QDialog>

#include "ui/day_list/memo_deletion.h"

// Asks which events of a recurring series to delete: this event only, or this and the following
// ones (buttons "thisEventOnly", "thisAndFutureEvents", "cancel"). Emits `chosen` and closes.
class RecurringDeleteDialog : public QDialog {
  Q_OBJECT
 public:
  explicit RecurringDeleteDialog(QWidget* parent);

 signals:
  void chosen(MemoDeletion::RecurringChoice choice);
};
