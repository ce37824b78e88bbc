#pragma once

#include <QColor>
#include <QIcon>

// The few line icons the window uses, drawn as vectors so they need no icon font or theme.
class AppIcons {
 public:
  enum class Name {
    search,
    refresh,
    settings,
    lightMode,
    darkMode,
    expandMore,
    expandLess,
    moreVert,
    calendarToday,
    list,
    clock,
    close,
    lock,         // filled body: secured text chips
    lockOutline,  // password dialogs
  };

  static QIcon icon(Name name, const QColor& color, int size = 24);
  static QPixmap pixmap(Name name, const QColor& color, int size, qreal dpr = 1.0);
};
