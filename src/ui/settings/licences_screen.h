#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class SettingsTitleBar;

// "Open Source Licenses": the libraries the app links, each with its version and licence text,
// as the build found them in the system's package documentation. Pushed as a page; back pops it.
class LicencesScreen : public QWidget {
  Q_OBJECT
 public:
  struct Library {
    QString id;
    QString name;
    QString package;
    QString version;
  };

  // The libraries compiled into the app, in the order the build lists them.
  static QList<Library> libraries();
  // The licence text of one library; empty when unknown.
  static QString licenceText(const QString& id);

  explicit LicencesScreen(QWidget* parent = nullptr);

  QListWidget* list() const { return list_; }
  QPlainTextEdit* text() const { return text_; }
  void closeViewer();

 protected:
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void retranslate();
  void showLibrary(int row);

  QList<Library> libraries_;
  SettingsTitleBar* titleBar_ = nullptr;
  QListWidget* list_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
};
