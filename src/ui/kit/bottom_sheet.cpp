/*
 * Builds a frameless modal dialog of flat action rows and places it along the bottom edge of its
 * host. Rows are added before openAtBottom, which sizes the sheet from its size hint at that
 * moment.
 */
#include "ui/kit/bottom_sheet.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "ui/kit/app_theme.h"

BottomSheet::BottomSheet(QWidget* host) : QDialog(host, Qt::FramelessWindowHint | Qt::Dialog), host_(host) {
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(true);
  setAutoFillBackground(true);
  const ThemeColors& c = AppTheme::current();
  QPalette pal = palette();
  pal.setColor(QPalette::Window, c.surface);
  pal.setColor(QPalette::ButtonText, c.onSurface);
  setPalette(pal);
  rows_ = new QVBoxLayout(this);
  rows_->setContentsMargins(0, 12, 0, 12);
}

QPushButton* BottomSheet::addAction(const QString& objectName, const QIcon& icon, const QString& text,
                                    std::function<void()> action) {
  auto* row = new QPushButton(icon, text, this);
  row->setObjectName(objectName);
  row->setFlat(true);
  row->setIconSize(QSize(24, 24));
  row->setStyleSheet(QStringLiteral("text-align: left; padding: 12px 16px;"));
  rows_->addWidget(row);
  connect(row, &QPushButton::clicked, this, [this, action = std::move(action)] {
    // WA_DeleteOnClose deletes the sheet later, not inside close(), so the captured action is
    // still alive when it runs.
    close();
    if (action) action();
  });
  return row;
}

void BottomSheet::openAtBottom() {
  // The height comes from the rows added so far; rows added after opening do not grow the sheet.
  const int h = sizeHint().height();
  const QPoint bottomLeft = host_->mapToGlobal(QPoint(0, host_->height() - h));
  setGeometry(QRect(bottomLeft, QSize(host_->width(), h)));
  open();
}
