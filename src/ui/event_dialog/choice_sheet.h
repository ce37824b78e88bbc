#pragma once

#include <QDialog>
#include <functional>

class QVBoxLayout;

// A modal sheet along the bottom of a window with a bold title and one row per choice; the row
// of the current value has a check mark. Choosing a row closes the sheet, then runs its action.
// A long list scrolls. Deletes itself when closed.
class ChoiceSheet : public QDialog {
  Q_OBJECT
 public:
  ChoiceSheet(QWidget* host, const QString& title, double heightFraction = 0);

  void addChoice(const QString& objectName, const QString& text, bool current, std::function<void()> action);
  // Places the sheet at the bottom of its host window and opens it.
  void openAtBottom();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  QWidget* host_;
  QVBoxLayout* rows_;
  double heightFraction_;
};
