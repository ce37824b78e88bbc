/*
 * Builds a link card widget that keeps only a pointer to its memo card's state.
 */
#include "widgets/link_card_widget.h"

#include "widgets/memo_card_state.h"

LinkCardWidget::LinkCardWidget(MemoCardState* card, [[maybe_unused]] const QString& url, QWidget* parent)
    : QWidget(parent), card_(card) {}
