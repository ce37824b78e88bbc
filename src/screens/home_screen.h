#pragma once

#include <QWidget>

class QLabel;

// The main window's content. A placeholder showing the app's name until the day list, the
// timeline and the date strip are built into it.
class HomeScreen : public QWidget {
  Q_OBJECT
 public:
  explicit HomeScreen(QWidget* parent = nullptr);

 private:
  QLabel* title_;
};
