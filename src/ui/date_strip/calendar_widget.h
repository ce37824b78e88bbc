#pragma once

#include <QDate>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/kit/space_tier.h"
#include "ui/date_strip/calendar_math.h"
#include "ui/kit/view_env.h"

class CalendarGridView;
class QLabel;
class QMenu;
class QToolButton;
class QVariantAnimation;

// The date strip at the top of the main window: the month-year header with its actions and
// the week or month grid from which the user picks the day.
class CalendarWidget : public QWidget {
  Q_OBJECT
 public:
  struct Fields {
    DateTime selectedDate;                       // only year, month and day count
    std::function<void(QDate)> onDateSelected;   // the day the user tapped
    std::function<void()> onSearch;
    std::function<void()> onRefresh;
    SpaceTier spaceTier = SpaceTier::spacious;
  };

  explicit CalendarWidget(Fields fields, ViewEnv env = {}, QWidget* parent = nullptr);

  // The main window rebuilds the strip with new fields.
  void setFields(Fields fields);
  const Fields& fields() const { return fields_; }

  CalendarFormat calendarFormat() const { return format_; }
  QDate focusedDay() const { return focused_; }
  qreal overlayOpacity() const { return overlayOpacity_; }
  std::optional<QSizeF> selectedCellSize() const { return selectedCellSize_; }
  QString monthYearText() const;
  // The header actions shown now, left to right.
  QList<CalendarMath::HeaderAction> visibleActions() const;
  QToolButton* actionButton(CalendarMath::HeaderAction action) const;
  CalendarGridView* grid() const { return grid_; }
  // Fills the narrow-width menu with its entries, as when it opens.
  void populateMenu(QMenu* menu);

  // The actions, as the buttons and the menu run them.
  void toggleView();
  void openSettings();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;
  void showEvent(QShowEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void onDayTapped(QDate day);
  void onSwiped(int direction);
  void onPageChanged(QDate newFocused);
  void updateSelectedSize();
  void scheduleUpdateSelectedSize();
  void setOverlayOpacity(qreal target);
  void checkScreenSize();
  void refreshHeader();
  void refreshGrid();
  QDate selectedDay() const { return CalendarMath::dayOf(fields_.selectedDate); }
  bool isSelectedDateInCurrentMonth() const;

  Fields fields_;
  ViewEnv env_;
  CalendarFormat format_ = CalendarFormat::week;
  QDate focused_;
  std::optional<QSizeF> selectedCellSize_;
  qreal overlayOpacity_ = 1.0;
  qreal shownOpacity_ = 1.0;
  std::optional<QSize> lastScreenSize_;
  bool inserted_ = false;

  QLabel* monthYear_ = nullptr;
  CalendarGridView* grid_ = nullptr;
  QToolButton* searchButton_ = nullptr;
  QToolButton* refreshButton_ = nullptr;
  QToolButton* settingsButton_ = nullptr;
  QToolButton* themeButton_ = nullptr;
  QToolButton* viewButton_ = nullptr;
  QToolButton* menuButton_ = nullptr;
  QMenu* menu_ = nullptr;
  QVariantAnimation* opacityAnim_ = nullptr;
};
