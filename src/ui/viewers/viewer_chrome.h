#pragma once

#include <QColor>
#include <QString>
#include <functional>

#include "ui/kit/icons/icons.h"

class QToolButton;
class QWidget;

// What the viewers' bars are made of: round icon buttons, the menu button whose one item saves the
// file to Downloads, and the name a stored file is shown under.
class ViewerChrome {
 public:
  // A 40 x 40 flat button with a 24 px icon.
  static QToolButton* iconButton(QWidget* parent, const QString& objectName, Icons::Name icon, const QColor& color);
  // The three-dot button with its one item, a download icon and the text `download`.
  static QToolButton* downloadMenuButton(QWidget* parent, const QColor& color, std::function<void()> onDownload);
  // The base name of a stored path without its import prefix (a run of digits and "_"); the
  // extension stays.
  static QString displayName(const QString& path);
};
