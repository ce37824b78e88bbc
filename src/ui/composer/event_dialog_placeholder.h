#pragma once

#include <QDialog>

// What the composer's "schedule" entry opens until the new-event dialog is built: a dialog with
// the entry's name and a close control ("calendarEventDialog"; deletes itself when closed).
class EventDialogPlaceholder : public QDialog {
  Q_OBJECT
 public:
  explicit EventDialogPlaceholder(QWidget* parent);
};
