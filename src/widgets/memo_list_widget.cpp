/*
 * Placeholder memo list: it shows a placeholder view and stores the fields from each main-window
 * rebuild.
 */
#include "widgets/memo_list_widget.h"

#include "widgets/placeholder_view.h"

MemoListWidget::MemoListWidget(QWidget* parent) : QWidget(parent) {
  PlaceholderView::install(this, QStringLiteral("Memos of the day"));
}

void MemoListWidget::setFields(Fields fields) { fields_ = std::move(fields); }
