#pragma once

#include <QDialog>
#include <functional>

class QPushButton;

// The modal offer of a downloaded, checked update: its version, its release notes in the
// current language when there are any, and Skip This Version / Later / Install Now.
// Dismissing it any other way is Later.
class UpdateDialog : public QDialog {
  Q_OBJECT
 public:
  struct Fields {
    QString version;
    QString releaseNotes;              // already chosen for the language in effect; may be empty
    std::function<void()> onSkip;      // started, not awaited
    std::function<void()> onInstall;   // called after the dialog closed
  };

  explicit UpdateDialog(Fields fields, QWidget* parent = nullptr);

  QPushButton* skipButton() const { return skip_; }
  QPushButton* laterButton() const { return later_; }
  QPushButton* installButton() const { return install_; }
  bool showsNotes() const;

 private:
  Fields fields_;
  QPushButton* skip_ = nullptr;
  QPushButton* later_ = nullptr;
  QPushButton* install_ = nullptr;
};
