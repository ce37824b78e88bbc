/*
 * Builds the main window's content: one centred, bold, 28-point plain-text title in a vertical
 * layout that the widget owns.
 */
#include "screens/home_screen.h"

#include <QLabel>
#include <QVBoxLayout>

HomeScreen::HomeScreen(QWidget* parent) : QWidget(parent), title_(new QLabel(QStringLiteral("Tavio"), this)) {
  auto* layout = new QVBoxLayout(this);
  QFont font = title_->font();
  font.setPointSize(28);
  font.setBold(true);
  title_->setFont(font);
  title_->setAlignment(Qt::AlignCenter);
  title_->setTextFormat(Qt::PlainText);
  layout->addWidget(title_);
}
