#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <QWidget>

// Plain text in at most `maxLines` lines, the last one cut with an ellipsis when the text goes
// on (a QLabel cannot cut a wrapped text). The text is never read as HTML.
class ElidedLabel : public QWidget {
  Q_OBJECT
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  void setText(const QString& text);
  const QString& text() const { return text_; }
  void setMaxLines(int lines);
  void setColor(const QColor& color);
  void setPixelSize(int px, int weight = QFont::Normal, bool italic = false);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

  // Lays `text` out in at most `maxLines` lines of `width` with `formats`; draws it at `origin`
  // when `painter` is given. Returns the height used.
  static qreal layOut(QPainter* painter, const QString& text, const QFont& font,
                      const QList<QTextLayout::FormatRange>& formats, QPointF origin, qreal width,
                      int maxLines);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
  int maxLines_ = 1;
  QColor color_;
};
