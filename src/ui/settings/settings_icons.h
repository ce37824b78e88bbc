#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QPainter;
class QRectF;

// The line icons of the settings page, drawn as vectors on a 24-unit grid.
class SettingsIcons {
 public:
  enum class Name {
    // menu
    person,
    sync,
    photoLibrary,
    moreHoriz,
    info,
    // rows
    language,
    lock,
    lockOpen,
    cleaning,
    description,
    policy,
    gavel,
    bug,
    chevronRight,
    expandMore,
    expandLess,
    check,
    checkCircle,
    textFields,
    calendar,
    document,
    pencil,
    sweep,
    image,
    warning,
    // account and sync
    accountFilled,
    login,
    logout,
    cloudOff,
    cloudQueue,
    cloudDone,
    stop,
    android,
    phone,
    laptop,
    desktop,
    computer,
    devices,
    close,
  };

  static void paint(QPainter& painter, Name name, const QRectF& rect, const QColor& color);
  static QPixmap pixmap(Name name, const QColor& color, int size, qreal dpr = 1.0);
  static QIcon icon(Name name, const QColor& color, int size = 24);
};
