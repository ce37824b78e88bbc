#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "ui/kit/space_tier.h"
#include "core/base/date_time.h"

enum class CalendarFormat { week, month };

// The date and header rules of the date strip, free of any widget so they can be tested as tables.
class CalendarMath {
 public:
  // The days the strip can show and pick.
  static QDate firstDay() { return QDate(2020, 1, 1); }
  static QDate lastDay() { return QDate(2030, 12, 31); }
  static bool inRange(QDate day) { return day >= firstDay() && day <= lastDay(); }
  static QDate clampToRange(QDate day);
  // The calendar date of a date-time, read in its own zone.
  static QDate dayOf(const DateTime& dt);

  // Weeks start on Sunday: the Sunday on or before `day`.
  static QDate weekStart(QDate day);
  // The seven days of `focused`'s week, Sunday first.
  static QList<QDate> weekDays(QDate focused);
  // The weeks of `focused`'s month, seven entries each, Sunday first; days of other months
  // are invalid dates (left empty).
  static QList<QList<QDate>> monthRows(QDate focused);
  // The rows the grid shows for the view.
  static QList<QList<QDate>> rows(QDate focused, CalendarFormat format);

  // Whether `day` lies on the page of `focused` in the view.
  static bool isDateVisible(QDate day, QDate focused, CalendarFormat format);

  // The focused day after moving one page back (-1) or forward (+1): the first day of the new
  // week or month, kept inside the range; an invalid date when the page would leave the range.
  static QDate movePage(QDate focused, CalendarFormat format, int direction);

  // "2025-3-7": year, month and day without leading zeros.
  static QString dateKey(QDate day);
  // "March 2025": English month name and year, whatever the language.
  static QString monthYearText(QDate focused);
  // "Sun" .. "Sat".
  static QStringList weekdayNames();

  // Header actions.
  enum class HeaderAction { search, refresh, settings, theme, viewToggle, menu };
  enum class MenuEntry { refresh, settings, theme, calendarToggle };

  // Narrow is about the window, not the strip: below 400 px at the two roomier tiers.
  static bool isNarrow(SpaceTier tier, int windowWidth);
  static QList<HeaderAction> headerActions(SpaceTier tier, int windowWidth);
  static QList<MenuEntry> menuEntries(SpaceTier tier);
  // The menu's values: "refresh", "settings", "theme", "calendarToggle".
  static QString menuValue(MenuEntry entry);
};
