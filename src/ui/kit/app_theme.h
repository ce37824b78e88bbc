#pragma once

#include <QColor>
#include <QPalette>

class QApplication;

// The colour roles views name. Both themes are strictly monochrome, with no accent colour.
struct ThemeColors {
  bool dark = false;
  QColor primary, onPrimary;
  QColor secondary, onSecondary;
  QColor error, onError;
  QColor surface, onSurface;
  QColor surfaceContainerHighest;
  QColor onSurfaceVariant, outline;
  QColor background, onBackground;
  QColor surfaceTint;
  QColor pageBackground, titleBar, titleText;
  QColor textCursor, textSelection, selectionHandle;
  QColor menuBackground, menuText, menuHover;
};

// The two theme definitions and how they become Qt palettes (Fusion style).
class AppTheme {
 public:
  static const ThemeColors& lightTheme();
  static const ThemeColors& darkTheme();

  // The colours of the theme in effect (AppShell::isDarkMode picks dark or light).
  static const ThemeColors& current();

  // The widget palette of a theme, and the one menus and popups use (their hover colour).
  static QPalette palette(const ThemeColors& colors);
  static QPalette menuPalette(const ThemeColors& colors);

  // Sets the Fusion style (once) and the theme's palettes on the application.
  static void apply(QApplication& app, const ThemeColors& colors);
};
