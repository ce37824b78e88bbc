/*
 * Defines two fixed monochrome colour sets and maps them onto Qt palettes. Each set is built once
 * into a function-local static. current() picks one through AppShell::isDarkMode on every call, so
 * it follows the theme mode. apply installs Fusion, sets the widget palette on the whole
 * application and sets a menu palette on the menu, menu bar and combo-box popup classes.
 */
#include "ui/kit/app_theme.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include "ui/kit/app_shell.h"

namespace {

QColor withAlpha(QColor c, int percent) {
  // Turns a percentage into 0..255 with integer division: 54 gives 137, 70 gives 178 and 38 gives
  // 96.
  c.setAlpha(percent * 255 / 100);
  return c;
}

ThemeColors makeLight() {
  ThemeColors t;
  t.dark = false;
  t.primary = Qt::black;
  t.onPrimary = Qt::white;
  t.secondary = QColor(0x9E9E9E);
  t.onSecondary = Qt::white;
  t.error = QColor(0xB00020);
  t.onError = Qt::white;
  t.surface = Qt::white;
  t.onSurface = Qt::black;
  t.surfaceContainerHighest = QColor(0xE0E0E0);
  // Secondary text is translucent black, so the surface beneath shows through it.
  t.onSurfaceVariant = withAlpha(Qt::black, 54);
  t.outline = Qt::black;
  t.background = Qt::white;
  t.onBackground = Qt::black;
  t.surfaceTint = Qt::transparent;
  t.pageBackground = Qt::white;
  t.titleBar = Qt::white;
  t.titleText = Qt::black;
  t.textCursor = Qt::black;
  t.textSelection = QColor(0xE0E0E0);
  t.selectionHandle = QColor(0x757575);
  t.menuBackground = Qt::white;
  t.menuText = Qt::black;
  t.menuHover = QColor(0xEEEEEE);
  return t;
}

ThemeColors makeDark() {
  ThemeColors t;
  t.dark = true;
  t.primary = Qt::white;
  t.onPrimary = Qt::black;
  t.secondary = QColor(0x9E9E9E);
  t.onSecondary = Qt::black;
  t.error = QColor(0xCF6679);
  t.onError = Qt::black;
  t.surface = QColor(0x1A1A1A);
  t.onSurface = Qt::white;
  t.surfaceContainerHighest = QColor(0x3A3A3A);
  t.onSurfaceVariant = withAlpha(Qt::white, 70);
  t.outline = withAlpha(Qt::white, 70);
  t.background = QColor(0x121212);
  t.onBackground = Qt::white;
  t.surfaceTint = Qt::transparent;
  t.pageBackground = QColor(0x1A1A1A);
  t.titleBar = QColor(0x1A1A1A);
  t.titleText = Qt::white;
  t.textCursor = Qt::white;
  t.textSelection = QColor(0x3A3A3A);
  t.selectionHandle = QColor(0x9E9E9E);
  t.menuBackground = QColor(0x2A2A2A);
  t.menuText = Qt::white;
  t.menuHover = QColor(0x3A3A3A);
  return t;
}

}  // namespace

const ThemeColors& AppTheme::lightTheme() {
  // Built on the first call and reused by every later call.
  static const ThemeColors t = makeLight();
  return t;
}

const ThemeColors& AppTheme::darkTheme() {
  static const ThemeColors t = makeDark();
  return t;
}

// Decided on every call, so a reference kept from an earlier call stays with the theme that was
// current then.
const ThemeColors& AppTheme::current() { return AppShell::isDarkMode() ? darkTheme() : lightTheme(); }

QPalette AppTheme::palette(const ThemeColors& c) {
  QPalette p;
  // Only text roles are dimmed in the Disabled group, to 38 % alpha; placeholder and tooltip text
  // keep their colours.
  const QColor disabledText = withAlpha(c.onSurface, 38);
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool disabled = g == QPalette::Disabled;
    const QColor text = disabled ? disabledText : c.onSurface;
    p.setColor(g, QPalette::Window, c.pageBackground);
    p.setColor(g, QPalette::WindowText, text);
    p.setColor(g, QPalette::Base, c.surface);
    p.setColor(g, QPalette::AlternateBase, c.surfaceContainerHighest);
    p.setColor(g, QPalette::Text, text);
    p.setColor(g, QPalette::PlaceholderText, c.onSurfaceVariant);
    p.setColor(g, QPalette::Button, c.surface);
    p.setColor(g, QPalette::ButtonText, text);
    p.setColor(g, QPalette::BrightText, c.error);
    p.setColor(g, QPalette::ToolTipBase, c.surfaceContainerHighest);
    p.setColor(g, QPalette::ToolTipText, c.onSurface);
    p.setColor(g, QPalette::Highlight, c.textSelection);
    // Selected text keeps the normal text colour on the grey selection.
    p.setColor(g, QPalette::HighlightedText, c.onSurface);
    p.setColor(g, QPalette::Link, c.primary);
    p.setColor(g, QPalette::LinkVisited, c.primary);
    p.setColor(g, QPalette::Light, c.surfaceContainerHighest.lighter(115));
    p.setColor(g, QPalette::Midlight, c.surfaceContainerHighest);
    p.setColor(g, QPalette::Mid, c.secondary);
    p.setColor(g, QPalette::Dark, c.secondary.darker(130));
    p.setColor(g, QPalette::Shadow, Qt::black);
  }
  return p;
}

QPalette AppTheme::menuPalette(const ThemeColors& c) {
  QPalette p = palette(c);
  // Only Active and Inactive get menu colours; the Disabled group keeps the widget palette's
  // dimmed text, and below it only Window is overridden so disabled menus keep the menu
  // background.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(g, QPalette::Window, c.menuBackground);
    p.setColor(g, QPalette::Base, c.menuBackground);
    p.setColor(g, QPalette::Button, c.menuBackground);
    p.setColor(g, QPalette::WindowText, c.menuText);
    p.setColor(g, QPalette::Text, c.menuText);
    p.setColor(g, QPalette::ButtonText, c.menuText);
    p.setColor(g, QPalette::Highlight, c.menuHover);
    p.setColor(g, QPalette::HighlightedText, c.menuText);
  }
  p.setColor(QPalette::Disabled, QPalette::Window, c.menuBackground);
  return p;
}

void AppTheme::apply(QApplication& app, const ThemeColors& colors) {
  // The style is replaced only when it is not Fusion yet, so re-applying on every theme change
  // leaves it in place.
  if (app.style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  }
  QApplication::setPalette(palette(colors));
  const QPalette menus = menuPalette(colors);
  // Class-scoped palettes override the application palette for these classes;
  // QComboBoxPrivateContainer is the combo box's popup.
  for (const char* cls : {"QMenu", "QMenuBar", "QComboBoxPrivateContainer"}) QApplication::setPalette(menus, cls);
}
