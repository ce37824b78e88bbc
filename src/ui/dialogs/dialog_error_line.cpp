/*
 * Creates the hidden, wrapped, plain-text error label that dialogs show through setVisible.
 */
#include "ui/dialogs/dialog_error_line.h"

#include <QLabel>

QLabel* makeDialogErrorLine(QWidget* parent, const QString& objectName, const QColor& color) {
  auto* line = new QLabel(parent);
  line->setObjectName(objectName);
  line->setTextFormat(Qt::PlainText);
  line->setWordWrap(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::WindowText, color);
  line->setPalette(palette);
  line->hide();
  return line;
}
