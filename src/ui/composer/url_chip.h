#pragma once

#include <QString>
#include <QWidget>

// One URL chip of the composer: a pill with a link icon, the URL's host and a close mark. A click
// on the close mark dismisses the chip; a click anywhere else asks to turn the URL into a link card.
class UrlChip : public QWidget {
  Q_OBJECT

 public:
  explicit UrlChip(const QString& url, QWidget* parent = nullptr);

  const QString& url() const { return url_; }
  // The host of `url`, or the whole text when it does not parse as a URL with a host.
  static QString hostLabel(const QString& url);

  QRect closeMarkRect() const;
  QSize sizeHint() const override;

 signals:
  void tapped(const QString& url);
  void dismissed(const QString& url);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString url_;
  QString label_;
};
