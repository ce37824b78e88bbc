/*
 * Builds and runs the new-calendar-event dialog. Each setter stores a value and calls refresh(),
 * which redraws the derived labels, row visibility and Save button from member state;
 * retranslate() also ends in refresh(). The choice sheets, date picker and account dialog open
 * without blocking and reach back through QPointer guards. saveEvent() gathers EventForm::Values
 * and calls GoogleCalendarService::addEvent. Its continuation stores the memo and any recurring
 * copies, and removes the Google event again if that fails.
 */
#include "ui/event_dialog/calendar_event_dialog.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/base/clock.h"
#include "core/base/futures.h"
#include "core/google/google_calendar_service.h"
#include "core/google/recurrence_service.h"
#include "core/google/windows_google_auth_service.h"
#include "core/store/boxwell_service.h"
#include "ui/event_dialog/choice_sheet.h"
#include "ui/event_dialog/event_form.h"
#include "ui/event_dialog/wheel_time_picker.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/busy_spinner.h"
#include "ui/kit/icons/icons.h"
#include "ui/kit/message_bar.h"
#include "ui/l10n/app_localizations.h"

namespace {

// The account chip: a small account icon and the e-mail on one line, faded out over its last
// 15 % instead of an ellipsis when it does not fit.
class AccountChip : public QAbstractButton {
 public:
  explicit AccountChip(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setMinimumWidth(40);
    // The fixed 28 px height makes the rounded-rect radius 14 in paintEvent, so the chip is drawn
    // as a pill.
    setFixedHeight(28);
  }
  // 44 covers the 28 px left of the text box and the 8 px right of it, with 8 more to spare. The
  // advance is measured in the widget font, while painting uses a 12 px font.
  QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 44, 28}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ThemeColors& c = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor bg = c.onSurface;
    // The background tint is doubled while the mouse is over the chip.
    bg.setAlphaF(underMouse() ? 0.12f : 0.06f);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    Icons::paint(p, Icons::Name::person, QRectF(8, 6, 16, 16), c.onSurfaceVariant);
    const QRectF textBox(28, 0, width() - 36, height());
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    const qreal needed = QFontMetricsF(f).horizontalAdvance(text());
    // Text that fits is drawn plainly, with no fade.
    if (needed <= textBox.width()) {
      p.setPen(c.onSurface);
      p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, text());
      return;
    }
    // The gradient spans the visible box: opaque up to 85 %, then fading to transparent at the
    // right edge. Example: a 200 px box fades over its last 30 px.
    QLinearGradient fade(textBox.left(), 0, textBox.right(), 0);
    QColor clear = c.onSurface;
    clear.setAlpha(0);
    fade.setColorAt(0, c.onSurface);
    fade.setColorAt(0.85, c.onSurface);
    fade.setColorAt(1, clear);
    p.setPen(QPen(QBrush(fade), 1));
    // The text is drawn in a rectangle as wide as the whole line (+1) and clipped to the box, so
    // only the clip cuts the overflow.
    p.setClipRect(textBox);
    p.drawText(QRectF(textBox.left(), 0, needed + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  }
};

// One tappable choice row: icon, label, the value at the right end, a chevron.
QPushButton* dropdownRow(QWidget* parent, const char* name, Icons::Name icon) {
  const ThemeColors& c = AppTheme::current();
  auto* row = new QPushButton(parent);
  row->setObjectName(QString::fromLatin1(name));
  row->setCursor(Qt::PointingHandCursor);
  row->setMinimumHeight(44);
  row->setFlat(true);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(8, 0, 8, 0);
  line->setSpacing(10);
  auto* iconLabel = new QLabel(row);
  iconLabel->setPixmap(Icons::pixmap(icon, c.onSurfaceVariant, 20, row->devicePixelRatioF()));
  auto* label = new QLabel(row);
  // setRow finds this label and the value label by the object names "label" and "value".
  label->setObjectName(QStringLiteral("label"));
  auto* value = new QLabel(row);
  value->setObjectName(QStringLiteral("value"));
  value->setTextFormat(Qt::PlainText);
  auto* chevron = new QLabel(row);
  chevron->setPixmap(Icons::pixmap(Icons::Name::chevronRight, c.onSurfaceVariant, 18, row->devicePixelRatioF()));
  // The labels let mouse events through, so a press anywhere on the row clicks the button.
  for (QLabel* l : {iconLabel, label, value, chevron}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
  line->addWidget(iconLabel);
  line->addWidget(label, 1);
  line->addWidget(value);
  line->addWidget(chevron);
  return row;
}

// Precondition: `row` was built by dropdownRow, which gives it the two named labels this looks up.
void setRow(QPushButton* row, const QString& label, const QString& value) {
  row->findChild<QLabel*>(QStringLiteral("label"))->setText(label);
  row->findChild<QLabel*>(QStringLiteral("value"))->setText(value);
}

QLabel* iconLabel(QWidget* parent, Icons::Name icon) {
  auto* l = new QLabel(parent);
  l->setPixmap(Icons::pixmap(icon, AppTheme::current().onSurfaceVariant, 20, parent->devicePixelRatioF()));
  return l;
}

}  // namespace

CalendarEventDialog::CalendarEventDialog(DateTime selectedDate, std::function<void(const QString&)> onEventAdded,
                                         QWidget* parent)
    : QDialog(parent), selectedDate_(selectedDate), onEventAdded_(std::move(onEventAdded)) {
  setObjectName(QStringLiteral("calendarEventDialog"));
  // Closing deletes the dialog, so the save continuation and the child callbacks hold QPointers to
  // it.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(true);
  const DateTime now = Clock::now();
  startTime_ = EventForm::initialStart(now);
  endTime_ = EventForm::initialEnd(now);
  // build() must run before retranslate() and refresh(), which write into the widgets it creates;
  // startTime_ and endTime_ must be set first because build() seeds the pickers from them.
  build();
  retranslate();
  refresh();
}

void CalendarEventDialog::build() {
  const ThemeColors& c = AppTheme::current();
  resize(420, 720);
  setStyleSheet(QStringLiteral("QDialog#calendarEventDialog { background: %1; }").arg(c.surface.name()));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* content = new QWidget(scroll);
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(20, 16, 20, 20);
  col->setSpacing(12);
  scroll->setWidget(content);
  outer->addWidget(scroll);

  // 1. Header: title, account chip, close.
  auto* header = new QHBoxLayout;
  heading_ = new QLabel(content);
  QFont hf = heading_->font();
  hf.setPixelSize(20);
  hf.setBold(true);
  heading_->setFont(hf);
  accountChip_ = new AccountChip(content);
  accountChip_->setObjectName(QStringLiteral("accountChip"));
  // With no known e-mail the chip shows empty text.
  accountChip_->setText(WindowsGoogleAuthService::userEmail().value_or(QString()));
  connect(accountChip_, &QAbstractButton::clicked, this, &CalendarEventDialog::showAccountDialog);
  auto* close = new QToolButton(content);
  close->setObjectName(QStringLiteral("closeButton"));
  close->setIcon(Icons::icon(Icons::Name::close, c.onSurface, 20));
  close->setAutoRaise(true);
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  header->addWidget(heading_);
  header->addSpacing(8);
  header->addWidget(accountChip_, 1);
  header->addWidget(close);
  col->addLayout(header);

  // 2. Title.
  title_ = new QLineEdit(content);
  title_->setObjectName(QStringLiteral("titleField"));
  col->addWidget(title_);

  // 3. All day.
  auto* allDay = new QHBoxLayout;
  allDay->addWidget(iconLabel(content, Icons::Name::clock));
  allDayLabel_ = new QLabel(content);
  allDay->addWidget(allDayLabel_, 1);
  allDaySwitch_ = new QCheckBox(content);
  allDaySwitch_->setObjectName(QStringLiteral("allDaySwitch"));
  connect(allDaySwitch_, &QCheckBox::toggled, this, &CalendarEventDialog::setAllDay);
  allDay->addWidget(allDaySwitch_);
  col->addLayout(allDay);

  // 4. Start ~ end.
  timeRow_ = new QWidget(content);
  auto* times = new QHBoxLayout(timeRow_);
  times->setContentsMargins(0, 0, 0, 0);
  // Builds one captioned picker and writes the new caption and picker into the member pointers
  // passed by reference.
  auto half = [this](QLabel*& caption, WheelTimePicker*& picker, QTime t, const char* name) {
    auto* box = new QWidget(timeRow_);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    caption = new QLabel(box);
    picker = new WheelTimePicker(t, box);
    picker->setObjectName(QString::fromLatin1(name));
    v->addWidget(caption);
    v->addWidget(picker);
    return box;
  };
  times->addWidget(half(startCaption_, startPicker_, startTime_, "startPicker"), 1);
  auto* tilde = new QLabel(QStringLiteral("~"), timeRow_);
  tilde->setAlignment(Qt::AlignCenter);
  times->addWidget(tilde);
  times->addWidget(half(endCaption_, endPicker_, endTime_, "endPicker"), 1);
  // A change of start goes through pickStart, which can move the end as well.
  connect(startPicker_, &WheelTimePicker::timeChanged, this, &CalendarEventDialog::pickStart);
  connect(endPicker_, &WheelTimePicker::timeChanged, this, &CalendarEventDialog::pickEnd);
  col->addWidget(timeRow_);

  // 5. Date.
  dateRow_ = new QPushButton(content);
  dateRow_->setObjectName(QStringLiteral("dateRow"));
  dateRow_->setIcon(Icons::icon(Icons::Name::event, c.onSurfaceVariant, 20));
  dateRow_->setCursor(Qt::PointingHandCursor);
  dateRow_->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 10px; border: 1px solid %1; border-radius: 8px; }")
                              .arg(c.outline.name()));
  connect(dateRow_, &QPushButton::clicked, this, &CalendarEventDialog::selectDate);
  col->addWidget(dateRow_);

  // 6. Location.
  location_ = new QLineEdit(content);
  location_->setObjectName(QStringLiteral("locationField"));
  location_->addAction(Icons::icon(Icons::Name::place, c.onSurfaceVariant, 20), QLineEdit::LeadingPosition);
  col->addWidget(location_);

  // 7-8. Reminder and its custom minutes.
  reminderRow_ = dropdownRow(content, "reminderRow", Icons::Name::clock);
  connect(reminderRow_, &QPushButton::clicked, this, &CalendarEventDialog::showReminderSheet);
  col->addWidget(reminderRow_);
  customRow_ = new QWidget(content);
  auto* custom = new QGridLayout(customRow_);
  custom->setContentsMargins(36, 0, 0, 0);
  customReminder_ = new QLineEdit(customRow_);
  customReminder_->setObjectName(QStringLiteral("customReminderField"));
  // The validator limits what can be typed; refresh() still uses parseReminderMinutes to decide
  // whether to show customHint_.
  customReminder_->setValidator(new QIntValidator(0, EventForm::kMaxReminderMinutes, customReminder_));
  customReminder_->setInputMethodHints(Qt::ImhDigitsOnly);
  auto* suffix = new QLabel(QStringLiteral("min"), customRow_);
  customHint_ = new QLabel(customRow_);
  customHint_->setObjectName(QStringLiteral("customReminderHint"));
  customHint_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(c.error.name()));
  custom->addWidget(customReminder_, 0, 0);
  custom->addWidget(suffix, 0, 1);
  custom->addWidget(customHint_, 1, 0, 1, 2);
  // Each edit refreshes the form so the hint follows the text.
  connect(customReminder_, &QLineEdit::textChanged, this, [this] { refresh(); });
  col->addWidget(customRow_);

  // 9-10. Repeat and its interval.
  repeatRow_ = dropdownRow(content, "repeatRow", Icons::Name::refresh);
  connect(repeatRow_, &QPushButton::clicked, this, &CalendarEventDialog::showRecurrenceSheet);
  col->addWidget(repeatRow_);
  intervalRow_ = new QWidget(content);
  auto* interval = new QGridLayout(intervalRow_);
  interval->setContentsMargins(36, 0, 0, 0);
  interval_ = new QLineEdit(QStringLiteral("1"), intervalRow_);
  interval_->setObjectName(QStringLiteral("intervalField"));
  interval_->setFixedWidth(60);
  interval_->setAlignment(Qt::AlignCenter);
  interval_->setValidator(new QIntValidator(0, RecurrenceService::kMaxInterval, interval_));
  interval_->setInputMethodHints(Qt::ImhDigitsOnly);
  intervalLabel_ = new QLabel(intervalRow_);
  intervalHint_ = new QLabel(intervalRow_);
  intervalHint_->setObjectName(QStringLiteral("intervalHint"));
  intervalHint_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(c.error.name()));
  interval->addWidget(interval_, 0, 0);
  interval->addWidget(intervalLabel_, 0, 1);
  interval->setColumnStretch(1, 1);
  interval->addWidget(intervalHint_, 1, 0, 1, 2);
  connect(interval_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // While the text does not parse, the interval falls back to 1. Example: an empty field gives 1
    // and no hint.
    recurrenceInterval_ = EventForm::parseInterval(text).value_or(1);
    intervalHint_->setVisible(!text.isEmpty() && !EventForm::parseInterval(text));
  });
  col->addWidget(intervalRow_);

  // 11. Time zone.
  timezoneRow_ = dropdownRow(content, "timezoneRow", Icons::Name::globe);
  connect(timezoneRow_, &QPushButton::clicked, this, &CalendarEventDialog::showTimezoneSheet);
  col->addWidget(timezoneRow_);

  // 12. Description.
  description_ = new QPlainTextEdit(content);
  description_->setObjectName(QStringLiteral("descriptionField"));
  // The box is sized for three lines of text plus 16 px.
  description_->setFixedHeight(QFontMetrics(description_->font()).lineSpacing() * 3 + 16);
  col->addWidget(description_);

  // 13. Save.
  saveButton_ = new QPushButton(content);
  saveButton_->setObjectName(QStringLiteral("saveButton"));
  saveButton_->setMinimumHeight(44);
  saveButton_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px; font-weight: 600; }"
                                            "QPushButton:disabled { background: %3; }")
                                 .arg(c.primary.name(), c.onPrimary.name(), c.outline.name()));
  // The spinner sits inside the Save button and is shown by refresh() only while saving.
  auto* ring = new QHBoxLayout(saveButton_);
  ring->setContentsMargins(0, 0, 0, 0);
  spinner_ = new BusySpinner(20, 2.5, saveButton_);
  spinner_->setColor(c.onPrimary);
  ring->addWidget(spinner_, 0, Qt::AlignCenter);
  connect(saveButton_, &QPushButton::clicked, this, &CalendarEventDialog::saveEvent);
  col->addWidget(saveButton_);
  col->addStretch(1);
}

void CalendarEventDialog::changeEvent(QEvent* e) {
  // A language change re-applies all texts before the base class handles the event.
  if (e->type() == QEvent::LanguageChange) retranslate();
  QDialog::changeEvent(e);
}

void CalendarEventDialog::retranslate() {
  const AppLocalizations& t = AppLocalizations::of(this);
  setWindowTitle(t.newEvent());
  heading_->setText(t.newEvent());
  title_->setPlaceholderText(t.title());
  allDayLabel_->setText(t.allDay());
  startCaption_->setText(t.start());
  endCaption_->setText(t.end());
  location_->setPlaceholderText(t.locationOptional());
  customReminder_->setPlaceholderText(t.minBefore().trimmed());
  customHint_->setText(t.reminderMinutesRange());
  intervalHint_->setText(t.repeatIntervalRange());
  description_->setPlaceholderText(t.descriptionOptional());
  refresh();
}

QString CalendarEventDialog::reminderLabel() const {
  const AppLocalizations& t = AppLocalizations::of(this);
  // Maps the reminder code to its label: 0, 10, 60 and 1440 minutes, -1 for none and -2 for
  // custom. Any other code reads as None.
  switch (reminderMinutes_) {
    case 0: return t.atTimeOfEvent();
    case -1: return t.none();
    case -2: return t.custom();
    case 10: return t.tenMinBefore();
    case 60: return t.oneHourBefore();
    case 1440: return t.oneDayBefore();
    default: return t.none();
  }
}

QString CalendarEventDialog::recurrenceLabel() const {
  const AppLocalizations& t = AppLocalizations::of(this);
  if (recurrenceFreq_ == QLatin1String("DAILY")) return t.daily();
  if (recurrenceFreq_ == QLatin1String("WEEKLY")) return t.weekly();
  if (recurrenceFreq_ == QLatin1String("MONTHLY")) return t.monthly();
  if (recurrenceFreq_ == QLatin1String("YEARLY")) return t.yearly();
  // Anything but the four frequency names, "none" included, reads as None.
  return t.none();
}

// Recomputes everything shown from member state, so every setter just calls it after storing its
// value.
void CalendarEventDialog::refresh() {
  const AppLocalizations& t = AppLocalizations::of(this);
  timeRow_->setVisible(!isAllDay_);
  dateRow_->setText(EventForm::koreanDate(selectedDate_));
  setRow(reminderRow_, t.reminder(), reminderLabel());
  // The custom-minutes row shows only for the custom reminder code.
  customRow_->setVisible(reminderMinutes_ == EventForm::kCustomReminder);
  const QString custom = customReminder_->text();
  customHint_->setVisible(!custom.isEmpty() && !EventForm::parseReminderMinutes(custom));
  setRow(repeatRow_, t.repeat(), recurrenceLabel());
  // The interval row hides when there is no repetition.
  intervalRow_->setVisible(recurrenceFreq_ != QLatin1String("none"));
  // The interval's unit label reuses the frequency label.
  intervalLabel_->setText(recurrenceLabel());
  const QString intervalText = interval_->text();
  intervalHint_->setVisible(!intervalText.isEmpty() && !EventForm::parseInterval(intervalText));
  setRow(timezoneRow_, t.timezone(), timezone_);
  saveButton_->setEnabled(!isSaving_);
  // While saving, the label is emptied so the spinner shows alone on a disabled button.
  saveButton_->setText(isSaving_ ? QString() : t.newEvent());
  spinner_->setVisible(isSaving_);
}

// --- Controls ---

void CalendarEventDialog::setAllDay(bool allDay) {
  isAllDay_ = allDay;
  // The checkbox is set only when it differs, so a call from its own toggled signal does not set
  // it again, and a direct call keeps it in step.
  if (allDaySwitch_->isChecked() != allDay) allDaySwitch_->setChecked(allDay);
  refresh();
}

void CalendarEventDialog::setSelectedDate(const DateTime& date) {
  selectedDate_ = date;
  refresh();
}

void CalendarEventDialog::setReminder(int code) {
  reminderMinutes_ = code;
  refresh();
}

void CalendarEventDialog::setRecurrence(const QString& frequency) {
  recurrenceFreq_ = frequency;
  // Choosing none resets the interval to 1, both in state and in the field.
  if (frequency == QLatin1String("none")) {
    recurrenceInterval_ = 1;
    interval_->setText(QStringLiteral("1"));
  }
  refresh();
}

void CalendarEventDialog::setTimezone(const QString& zone) {
  timezone_ = zone;
  refresh();
}

void CalendarEventDialog::pickStart(QTime time) {
  startTime_ = time;
  // The end is recomputed from the new start by EventForm; both pickers are then set to match
  // state.
  endTime_ = EventForm::endAfterStartChange(startTime_, endTime_);
  startPicker_->setTime(startTime_);
  endPicker_->setTime(endTime_);
}

void CalendarEventDialog::pickEnd(QTime time) {
  // Picking an end never moves the start.
  endTime_ = time;
  endPicker_->setTime(endTime_);
}

void CalendarEventDialog::showReminderSheet() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* sheet = new ChoiceSheet(this, t.reminder());
  // `saved` marks which choice is current. Each label comes from briefly setting reminderMinutes_
  // to the code and calling reminderLabel(), then restoring it.
  const int saved = reminderMinutes_;
  for (int code : EventForm::reminderCodes()) {
    const int keep = reminderMinutes_;
    reminderMinutes_ = code;
    const QString label = reminderLabel();
    reminderMinutes_ = keep;
    QPointer<CalendarEventDialog> self(this);
    // Each choice holds a QPointer, so picking after the dialog is gone does nothing.
    sheet->addChoice(QStringLiteral("reminder_%1").arg(code), label, code == saved, [self, code] {
      if (self) self->setReminder(code);
    });
  }
  sheet->openAtBottom();
}

void CalendarEventDialog::showRecurrenceSheet() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* sheet = new ChoiceSheet(this, t.repeat());
  const QString saved = recurrenceFreq_;
  for (const QString& f : EventForm::frequencies()) {
    // Same technique as the reminder sheet: recurrenceFreq_ is set to each frequency only long
    // enough to read its label.
    recurrenceFreq_ = f;
    const QString label = recurrenceLabel();
    recurrenceFreq_ = saved;
    QPointer<CalendarEventDialog> self(this);
    sheet->addChoice(QStringLiteral("repeat_") + f, label, f == saved, [self, f] {
      if (self) self->setRecurrence(f);
    });
  }
  sheet->openAtBottom();
}

void CalendarEventDialog::showTimezoneSheet() {
  auto* sheet = new ChoiceSheet(this, AppLocalizations::of(this).timezone(), 0.5);
  for (const QString& zone : EventForm::timeZones()) {
    QPointer<CalendarEventDialog> self(this);
    // The zone equal to timezone_ is shown as the current choice.
    sheet->addChoice(QStringLiteral("zone_") + zone, zone, zone == timezone_, [self, zone] {
      if (self) self->setTimezone(zone);
    });
  }
  sheet->openAtBottom();
}

void CalendarEventDialog::selectDate() {
  auto* picker = new QDialog(this);
  picker->setObjectName(QStringLiteral("datePicker"));
  picker->setAttribute(Qt::WA_DeleteOnClose);
  auto* v = new QVBoxLayout(picker);
  auto* calendar = new QCalendarWidget(picker);
  calendar->setMinimumDate(QDate(2020, 1, 1));
  calendar->setMaximumDate(QDate(2030, 1, 1));
  // The local calendar date of selectedDate_ is preselected.
  const DateTime::Fields f = selectedDate_.toLocal().fields();
  calendar->setSelectedDate(QDate(int(f.year), f.month, f.day));
  v->addWidget(calendar);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, picker);
  v->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, picker, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, picker, &QDialog::reject);
  // Activating a date, by double-click or Enter, accepts just as OK does.
  connect(calendar, &QCalendarWidget::activated, picker, &QDialog::accept);
  QPointer<CalendarEventDialog> self(this);
  // `calendar` is a child of the picker; it is read while accepted is emitted, before the picker's
  // deferred deletion after closing.
  connect(picker, &QDialog::accepted, this, [self, calendar] {
    if (!self) return;
    const QDate d = calendar->selectedDate();
    self->setSelectedDate(DateTime::local(d.year(), d.month(), d.day()));
  });
  picker->open();
}

// --- Messages ---

void CalendarEventDialog::showMessage(const QString& text) {
  // Once the dialog is hidden, the message goes to the parent instead; with neither, nothing is
  // shown.
  QWidget* anchor = isVisible() ? static_cast<QWidget*>(this) : parentWidget();
  if (anchor) MessageBar::show(anchor, text);
}

// --- Save ---

void CalendarEventDialog::saveEvent() {
  // A save already running ignores further clicks.
  if (isSaving_) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  EventForm::Values v;
  v.title = title_->text().trimmed();
  // A title that is blank after trimming shows a message, and nothing is sent.
  if (v.title.isEmpty()) {
    showMessage(t.pleaseEnterATitle());
    return;
  }
  isSaving_ = true;
  // Saving is flagged and shown before the values are gathered, so Save is disabled from here on.
  refresh();
  v.date = selectedDate_;
  v.allDay = isAllDay_;
  v.start = startTime_;
  v.end = endTime_;
  const QString description = description_->toPlainText().trimmed();
  // Blank optional fields stay unset instead of being sent as empty strings.
  if (!description.isEmpty()) v.description = description;
  const QString location = location_->text().trimmed();
  if (!location.isEmpty()) v.location = location;
  v.reminders = EventForm::reminderList(reminderMinutes_, customReminder_->text());
  v.rule = EventForm::repeatRule(recurrenceFreq_, interval_->text(), &recurrenceInterval_);
  v.timeZone = timezone_;

  QPointer<CalendarEventDialog> self(this);
  QPointer<QWidget> opener(parentWidget());
  // The callback is copied so the continuation still holds it if the dialog is deleted.
  const auto added = onEventAdded_;
  GoogleCalendarService::addEvent(EventForm::calendarEvent(v))
      .then(QCoreApplication::instance(), [self, opener, added, v](const std::optional<QJsonObject>& event) {
        const QString eventId = event ? event->value(QStringLiteral("id")).toString() : QString();
        // A missing event and an event without an id both count as failure.
        if (eventId.isEmpty()) {
          if (!self) return;
          self->isSaving_ = false;
          self->refresh();
          self->showMessage(AppLocalizations::of(self).failedToRegisterEvent());
          return;
        }
        MemoPtr memo;
        try {
          memo = EventForm::memo(v, eventId, Clock::now());
          BoxwellService::addMemo(memo);
          // waitForFinished() blocks until the recurring memos exist and rethrows their error into
          // the catch below.
          if (v.rule) RecurrenceService::generateRecurringMemos(memo, *v.rule).waitForFinished();
        } catch (const std::exception& e) {
          // No event without its memo: the one just made goes from Google again.
          const QString error = QString::fromUtf8(e.what());
          try {
            // An error while deleting the memo is swallowed so that deleting the Google event
            // still happens.
            if (memo) BoxwellService::deleteMemo(memo->id);
          } catch (...) {
          }
          GoogleCalendarService::deleteEvent(eventId);
          if (!self) return;
          self->isSaving_ = false;
          self->refresh();
          self->showMessage(AppLocalizations::of(self).saveFailed(error));
          return;
        }
        if (!self) return;  // closed meanwhile: the memo and its copies stay, nothing is shown
        self->isSaving_ = false;
        self->refresh();
        // The caller gets the new memo's id before the dialog closes. The success message then
        // goes to the opener, since the dialog itself is hidden.
        if (added) added(memo->id);
        self->accept();
        if (opener) MessageBar::show(opener, AppLocalizations::of(opener).eventRegistered());
      });
}

// --- Account ---

void CalendarEventDialog::showAccountDialog() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const ThemeColors& c = AppTheme::current();
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("accountDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(t.linkedAccount());
  auto* v = new QVBoxLayout(dialog);
  auto* heading = new QLabel(t.linkedAccount(), dialog);
  QFont hf = heading->font();
  hf.setBold(true);
  hf.setPixelSize(18);
  heading->setFont(hf);
  v->addWidget(heading);
  auto* box = new QFrame(dialog);
  box->setObjectName(QStringLiteral("accountBox"));
  box->setStyleSheet(QStringLiteral("QFrame#accountBox { border: 1px solid %1; border-radius: 8px; }").arg(c.outline.name()));
  auto* bv = new QVBoxLayout(box);
  // With no known name, the localized no-name text is shown.
  auto* name = new QLabel(WindowsGoogleAuthService::userName().value_or(t.noName()), box);
  name->setObjectName(QStringLiteral("accountName"));
  name->setTextFormat(Qt::PlainText);
  QFont nf = name->font();
  nf.setBold(true);
  name->setFont(nf);
  auto* email = new QLabel(WindowsGoogleAuthService::userEmail().value_or(QString()), box);
  email->setObjectName(QStringLiteral("accountEmail"));
  email->setTextFormat(Qt::PlainText);
  email->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(c.onSurfaceVariant.name()));
  bv->addWidget(name);
  bv->addWidget(email);
  v->addWidget(box);
  auto* change = new QPushButton(t.changeAccount(), dialog);
  change->setObjectName(QStringLiteral("changeAccountButton"));
  change->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 8px; padding: 8px; background: transparent; }")
                            .arg(c.outline.name()));
  v->addWidget(change);
  QPointer<CalendarEventDialog> self(this);
  QPointer<QDialog> account(dialog);
  connect(change, &QPushButton::clicked, dialog, [self, account, change] {
    // The button is disabled so sign-out starts only once.
    change->setEnabled(false);
    QPointer<QWidget> opener(self ? self->parentWidget() : nullptr);
    // The callback does the same whatever sign-out's outcome: it closes the account dialog,
    // rejects the event dialog and tells the opener the account is disconnected.
    Futures::whenFinished(GoogleCalendarService::signOut(), QCoreApplication::instance(),
                          [self, account, opener](std::exception_ptr) {
                            if (account) account->close();
                            if (!self) return;
                            self->reject();
                            QWidget* anchor = opener ? opener.data() : nullptr;
                            if (anchor) MessageBar::show(anchor, AppLocalizations::of(anchor).accountDisconnected());
                          });
  });
  dialog->open();
}
