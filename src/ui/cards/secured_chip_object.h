#pragma once

#include <QObject>
#include <QPixmap>
#include <QTextObjectInterface>

class QTextDocument;

// Draws a masked secured segment inline in a text document: a small rounded box in the
// surface-container-highest colour holding a lock and the mask label, the whole box seen through a
// Gaussian blur (sigma 8) and clipped to its corners, so the label is never readable. The label and
// segment index travel in the character format (kLabelProperty, kIndexProperty).
class SecuredChipObject : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)
 public:
  static constexpr int kObjectType = QTextFormat::UserObject + 11;
  static constexpr int kLabelProperty = QTextFormat::UserProperty + 11;
  static constexpr int kIndexProperty = QTextFormat::UserProperty + 12;

  explicit SecuredChipObject(QObject* parent = nullptr);

  // Registers one handler on `document` (owned by the document).
  static void registerOn(QTextDocument* document);
  // The format of a chip for segment `index` (-1: no such segment) with `label`, in `font`.
  static QTextCharFormat format(int index, const QString& label, const QFont& font);

  QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                  const QTextFormat& format) override;

  // The chip as drawn (unblurred when `blurred` is false), for the given colours.
  static QPixmap render(const QString& label, const QFont& font, const QColor& fill, const QColor& ink,
                        qreal dpr, bool blurred = true);
};
