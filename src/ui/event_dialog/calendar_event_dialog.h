#pragma once

#include <QDialog>
#include <QPointer>
#include <QTime>
#include <functional>

#include "core/base/date_time.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;
class BusySpinner;
class WheelTimePicker;

// The modal "New Event" dialog: title, all-day switch, start and end on two wheel pickers, the
// date, location, reminder, repeat with its interval, time zone and description. Saving creates
// the event on Google Calendar first; only with the event Google returned does it store the memo
// that mirrors it and the copies of a repeating event, then it hands the memo's id to its opener,
// closes and says "Event registered". The account chip opens the "Linked Account" dialog, whose
// "Change account" signs out and closes both dialogs. Deletes itself when closed.
class CalendarEventDialog : public QDialog {
  Q_OBJECT
 public:
  CalendarEventDialog(DateTime selectedDate, std::function<void(const QString& memoId)> onEventAdded,
                      QWidget* parent = nullptr);

  // State, for tests and the parent.
  DateTime selectedDate() const { return selectedDate_; }
  QTime startTime() const { return startTime_; }
  QTime endTime() const { return endTime_; }
  bool isAllDay() const { return isAllDay_; }
  bool isSaving() const { return isSaving_; }
  int reminderMinutes() const { return reminderMinutes_; }
  QString recurrenceFreq() const { return recurrenceFreq_; }
  int recurrenceInterval() const { return recurrenceInterval_; }
  QString timezone() const { return timezone_; }

  void setAllDay(bool allDay);
  void setSelectedDate(const DateTime& date);
  void setReminder(int code);
  void setRecurrence(const QString& frequency);
  void setTimezone(const QString& zone);
  // As a picker reports it.
  void pickStart(QTime time);
  void pickEnd(QTime time);

  WheelTimePicker* startPicker() const { return startPicker_; }
  WheelTimePicker* endPicker() const { return endPicker_; }

  // The save button's action.
  void saveEvent();
  // The account chip's action.
  void showAccountDialog();

  // How long the note of a failed save stays in the dialog's message bar (ms).
  static constexpr int kMessageMs = 4000;

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void build();
  void retranslate();
  void refresh();
  void showReminderSheet();
  void showRecurrenceSheet();
  void showTimezoneSheet();
  void selectDate();
  QString reminderLabel() const;
  QString recurrenceLabel() const;
  // A message in the window that stays: this dialog while it is open, else its opener's.
  void showMessage(const QString& text);

  DateTime selectedDate_;
  std::function<void(const QString&)> onEventAdded_;
  QTime startTime_;
  QTime endTime_;
  bool isAllDay_ = false;
  bool isSaving_ = false;
  int reminderMinutes_ = -1;
  QString recurrenceFreq_ = QStringLiteral("none");
  int recurrenceInterval_ = 1;
  QString timezone_ = QStringLiteral("Asia/Seoul");

  QLabel* heading_ = nullptr;
  QAbstractButton* accountChip_ = nullptr;
  QLineEdit* title_ = nullptr;
  QLabel* allDayLabel_ = nullptr;
  QCheckBox* allDaySwitch_ = nullptr;
  QWidget* timeRow_ = nullptr;
  QLabel* startCaption_ = nullptr;
  QLabel* endCaption_ = nullptr;
  WheelTimePicker* startPicker_ = nullptr;
  WheelTimePicker* endPicker_ = nullptr;
  QPushButton* dateRow_ = nullptr;
  QLineEdit* location_ = nullptr;
  QPushButton* reminderRow_ = nullptr;
  QWidget* customRow_ = nullptr;
  QLineEdit* customReminder_ = nullptr;
  QLabel* customHint_ = nullptr;
  QPushButton* repeatRow_ = nullptr;
  QWidget* intervalRow_ = nullptr;
  QLineEdit* interval_ = nullptr;
  QLabel* intervalLabel_ = nullptr;
  QLabel* intervalHint_ = nullptr;
  QPushButton* timezoneRow_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  BusySpinner* spinner_ = nullptr;
};
