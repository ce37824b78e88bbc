#pragma once

#include <QString>
#include <QWidget>

// A link card in the composer's attachment strip: 80 x 80, a link icon and the URL's host (the
// whole URL when it does not parse) on at most two lines, and a close badge at the top right.
class LinkCardTile : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSize = 80;

  LinkCardTile(const QString& url, int index, QWidget* parent = nullptr);

  const QString& url() const { return url_; }
  int index() const { return index_; }
  QRect closeBadgeRect() const;

 signals:
  void closeClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString url_;
  int index_ = 0;
};
