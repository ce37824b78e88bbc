/*
 * Widget-free date and header rules for the date strip. Days are bounded to a fixed range and
 * clamped into it, weeks start on Sunday, the grid's rows are built for week or month format, and
 * paging steps one week or month while staying in range. It also builds keys and labels, and
 * chooses which header actions and menu entries each space tier and window width gets. The grid
 * view reads the rows and names, while the calendar widget uses paging, visibility, clamping and
 * the header lists.
 */
#include "ui/date_strip/calendar_math.h"

#include <QStringList>

QDate CalendarMath::clampToRange(QDate day) {
  // An invalid date passes through unchanged rather than being clamped.
  if (!day.isValid()) return day;
  if (day < firstDay()) return firstDay();
  if (day > lastDay()) return lastDay();
  return day;
}

QDate CalendarMath::dayOf(const DateTime& dt) {
  const DateTime::Fields f = dt.fields();
  return QDate(static_cast<int>(f.year), f.month, f.day);
}

QDate CalendarMath::weekStart(QDate day) {
  // dayOfWeek: Monday 1 .. Sunday 7, so Sunday is 0 days back.
  return day.addDays(-(day.dayOfWeek() % 7));
}

QList<QDate> CalendarMath::weekDays(QDate focused) {
  QList<QDate> days;
  const QDate start = weekStart(focused);
  for (int i = 0; i < 7; ++i) days.append(start.addDays(i));
  return days;
}

QList<QList<QDate>> CalendarMath::monthRows(QDate focused) {
  QList<QList<QDate>> rows;
  const QDate first(focused.year(), focused.month(), 1);
  const QDate last = first.addMonths(1).addDays(-1);
  // Rows start on the Sunday on or before the 1st and continue while that Sunday is no later than
  // the last day. A 31-day month that begins on a Saturday starts 6 days before the 1st, then on
  // the 2nd, 9th, 16th, 23rd and 30th, giving 6 rows.
  for (QDate start = weekStart(first); start <= last; start = start.addDays(7)) {
    QList<QDate> row;
    for (int i = 0; i < 7; ++i) {
      const QDate d = start.addDays(i);
      // Only the month is compared. Every slot is within a week of the month, so a matching month
      // also means the year matches.
      row.append(d.month() == focused.month() ? d : QDate());
    }
    rows.append(row);
  }
  return rows;
}

QList<QList<QDate>> CalendarMath::rows(QDate focused, CalendarFormat format) {
  // Week format is always a single row.
  if (format == CalendarFormat::week) return {weekDays(focused)};
  return monthRows(focused);
}

bool CalendarMath::isDateVisible(QDate day, QDate focused, CalendarFormat format) {
  if (format == CalendarFormat::week) {
    const QDate start = weekStart(focused);
    // Visible means the day falls between that week's Sunday and Saturday, inclusive.
    return day >= start && day <= start.addDays(6);
  }
  return day.year() == focused.year() && day.month() == focused.month();
}

QDate CalendarMath::movePage(QDate focused, CalendarFormat format, int direction) {
  QDate candidate;
  if (format == CalendarFormat::week) {
    const QDate start = weekStart(focused).addDays(7 * direction);
    // A page is rejected only when it lies wholly outside the range. A page that straddles an edge
    // is kept, and clamping then moves its Sunday to firstDay() or lastDay().
    if (start.addDays(6) < firstDay() || start > lastDay()) return QDate();
    candidate = start;
  } else {
    // The focus jumps to the 1st of the neighbouring month. The month is rejected when its last
    // day falls before firstDay() or its 1st falls after lastDay().
    const QDate first = QDate(focused.year(), focused.month(), 1).addMonths(direction);
    if (first.addMonths(1).addDays(-1) < firstDay() || first > lastDay()) return QDate();
    candidate = first;
  }
  return clampToRange(candidate);
}

QString CalendarMath::dateKey(QDate day) {
  return QStringLiteral("%1-%2-%3").arg(day.year()).arg(day.month()).arg(day.day());
}

QString CalendarMath::monthYearText(QDate focused) {
  static const char* const names[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
  // Months run 1 to 12, while the array is indexed 0 to 11.
  return QStringLiteral("%1 %2").arg(QLatin1String(names[focused.month() - 1])).arg(focused.year());
}

QStringList CalendarMath::weekdayNames() {
  // Sunday comes first to match weekStart, so names[c] sits over column c of every row.
  return {QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
          QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat")};
}

bool CalendarMath::isNarrow(SpaceTier tier, int windowWidth) {
  // Other tiers are never narrow, whatever the width.
  return windowWidth < 400 && (tier == SpaceTier::comfortable || tier == SpaceTier::spacious);
}

QList<CalendarMath::HeaderAction> CalendarMath::headerActions(SpaceTier tier, int windowWidth) {
  // When narrow, only search and the overflow menu remain, and the menu carries the rest.
  if (isNarrow(tier, windowWidth)) return {HeaderAction::search, HeaderAction::menu};
  // Search and refresh always show. Comfortable and spacious add settings and theme, and spacious
  // alone adds the view toggle. Spacious at 800 px shows five actions.
  QList<HeaderAction> actions{HeaderAction::search, HeaderAction::refresh};
  if (tier == SpaceTier::comfortable || tier == SpaceTier::spacious) {
    actions << HeaderAction::settings << HeaderAction::theme;
  }
  if (tier == SpaceTier::spacious) actions << HeaderAction::viewToggle;
  return actions;
}

QList<CalendarMath::MenuEntry> CalendarMath::menuEntries(SpaceTier tier) {
  QList<MenuEntry> entries{MenuEntry::refresh, MenuEntry::settings, MenuEntry::theme};
  // The calendar toggle is offered only where the month view exists, matching viewToggle.
  if (tier == SpaceTier::spacious) entries << MenuEntry::calendarToggle;
  return entries;
}

QString CalendarMath::menuValue(MenuEntry entry) {
  switch (entry) {
    case MenuEntry::refresh: return QStringLiteral("refresh");
    case MenuEntry::settings: return QStringLiteral("settings");
    case MenuEntry::theme: return QStringLiteral("theme");
    case MenuEntry::calendarToggle: return QStringLiteral("calendarToggle");
  }
  // Reached only for a value outside the enum.
  return QString();
}
