#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <functional>

class QPushButton;
class QVBoxLayout;

// A modal sheet of actions along the bottom of a window, as wide as the window: one flat row per
// action (icon and text). Choosing a row closes the sheet, then runs the action. Deletes itself
// when closed.
class BottomSheet : public QDialog {
  Q_OBJECT
 public:
  explicit BottomSheet(QWidget* host);

  QPushButton* addAction(const QString& objectName, const QIcon& icon, const QString& text,
                         std::function<void()> action);
  // Places the sheet at the bottom of its host window and opens it.
  void openAtBottom();

 private:
  QWidget* host_;
  QVBoxLayout* rows_;
};
