#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// "Report a Bug": the report type, what went wrong, how to reproduce it and one optional
// screenshot, sent to the app server. A press outside or Escape closes it, also while sending (the
// request then runs on unseen). Only status 200 closes it as sent; any other answer or no answer
// keeps it open with everything typed and attached and "Failed to send" in its error line.
class BugReportDialog : public QDialog {
  Q_OBJECT
 public:
  // Asks for one image file; none when cancelled.
  using ImagePicker = std::function<std::optional<QString>(QWidget* parent)>;

  explicit BugReportDialog(QWidget* parent = nullptr);

  // Opens the dialog over `anchor`'s window; `sent` runs once the report was accepted, while
  // `anchor` exists.
  static BugReportDialog* ask(QWidget* anchor, std::function<void()> sent);

  QComboBox* typeBox() const { return type_; }
  QPlainTextEdit* descriptionField() const { return description_; }
  QPlainTextEdit* stepsField() const { return steps_; }
  QPushButton* screenshotButton() const { return screenshot_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* submitButton() const { return submit_; }
  QString reportType() const;
  const std::optional<QByteArray>& screenshotBytes() const { return screenshotBytes_; }
  bool isLoading() const { return loading_; }
  QString errorText() const;

  void pickScreenshot();
  void submit();

  // Tests: the picker instead of the file dialog (empty: the file dialog again).
  static void setImagePickerForTest(ImagePicker picker);

 private:
  void setLoading(bool loading);
  void setError(const QString& text);
  void showScreenshotState();

  QComboBox* type_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
  QPlainTextEdit* steps_ = nullptr;
  QPushButton* screenshot_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* submit_ = nullptr;
  QWidget* ring_ = nullptr;
  std::optional<QByteArray> screenshotBytes_;
  bool loading_ = false;
  bool picking_ = false;
};
