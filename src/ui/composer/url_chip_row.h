#pragma once

#include <QList>
#include <QScrollArea>
#include <QStringList>

class QHBoxLayout;
class UrlChip;

// The composer's URL chip row: 36 high, scrolling sideways, one chip per URL. It shows what it
// is given (ComposerTextListeners::urlChips) and reports taps and dismissals.
class UrlChipRow : public QScrollArea {
  Q_OBJECT

 public:
  static constexpr int kHeight = 36;

  explicit UrlChipRow(QWidget* parent = nullptr);

  void setUrls(const QStringList& urls);
  const QStringList& urls() const { return urls_; }
  QList<UrlChip*> chips() const { return chips_; }

 signals:
  // A tap on a chip (ComposerTextListeners::convertUrlToLinkCard).
  void chipTapped(const QString& url);
  // A tap on a chip's close mark (ComposerTextListeners::dismissUrlChip).
  void chipDismissed(const QString& url);

 private:
  QWidget* row_ = nullptr;
  QHBoxLayout* layout_ = nullptr;
  QStringList urls_;
  QList<UrlChip*> chips_;
};
