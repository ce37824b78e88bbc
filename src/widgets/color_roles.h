#pragma once

#include <QColor>

class QWidget;

// The theme's colour roles as the views name them, read from the widget's palette.
struct ColorRoles {
  bool dark = false;
  QColor surface;
  QColor onSurface;
  QColor onSurfaceVariant;
  QColor surfaceContainerHighest;
  QColor primary;
  QColor onPrimary;

  static ColorRoles of(const QWidget* w);
  static ColorRoles light();
  static ColorRoles darkRoles();
};
