#pragma once

#include <QWidget>

// The settings page. Pushed as a full page; it takes no arguments and returns nothing.
class OptionsScreen : public QWidget {
  Q_OBJECT
 public:
  explicit OptionsScreen(QWidget* parent = nullptr);
  void closeViewer();
};
