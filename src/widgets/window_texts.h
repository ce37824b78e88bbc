#pragma once

#include <QString>

// Texts of the main window and the date strip until they move into the shared text table.
class WindowTexts {
 public:
  static QString today();
  static QString memosTab();
  static QString timeline();
  static QString events();
  static QString updateAvailable();
  static QString versionAvailable(const QString& version);
  static QString skipThisVersion();
  static QString later();
  static QString installNow();
  static QString refresh();
  static QString lightMode();
  static QString darkMode();
  static QString weekView();
  static QString monthView();
  static QString settings();
  static QString image();
  static QString video();
  static QString audio();
  // The language code in effect ("en" or "ko").
  static QString languageCode();
};
