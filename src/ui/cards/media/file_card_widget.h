#pragma once

#include <QFuture>
#include <QString>
#include <QWidget>
#include <functional>

#include "ui/viewers/side_panel_content.h"

class DelayScheduler;
class LongPressFilter;

// A file attachment of a memo card: its kind's icon, its name without the stored-name prefix,
// its size, and an open-in-new mark. A tap opens PDF and text files in the app's viewers (the
// side panel through `onOpenMedia` when given, else a page) and anything else with the system's
// application; a file the system would run asks first. Veiled it shows a lock row instead.
class FileCardWidget : public QWidget {
  Q_OBJECT
 public:
  FileCardWidget(QString filePath, bool secured, bool revealed, QWidget* parent = nullptr,
                 DelayScheduler* scheduler = nullptr);

  std::function<void(QPoint globalPos)> onLongPressStart;
  std::function<void()> onSecuredTap;
  std::function<void(SidePanelContentPtr)> onOpenMedia;
  void setOnOpenMedia(std::function<void(SidePanelContentPtr)> callback) { onOpenMedia = std::move(callback); }

  void setVeil(bool secured, bool revealed);

  const QString& filePath() const { return filePath_; }
  bool isVeiled() const { return secured_ && !revealed_; }

  // The name and size texts, read afresh on every call (the file may come or go); the card shows
  // the size read when it was made.
  QString displayName() const { return displayName(filePath_); }
  QString sizeText() const;

  // A tap on the card.
  void tap();

  // The last path segment without a leading run of digits and "_".
  static QString displayName(const QString& storedPath);

  // Asked before a file that the system would run is opened; answers whether to go on.
  using ConfirmRun = std::function<QFuture<bool>(QWidget* view, const QString& fileName)>;
  static void setConfirmRunForTest(ConfirmRun confirm);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void openFile(const QString& absolutePath, const QString& extension);
  void openWithExternalApp(const QString& absolutePath);

  QString filePath_;
  QString shownSize_;
  bool secured_;
  bool revealed_;
  LongPressFilter* press_ = nullptr;
  QWidget* lockRow_ = nullptr;
};
