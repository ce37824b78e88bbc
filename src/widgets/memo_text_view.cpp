/*
 * Builds the text view widget, keeping a pointer to its memo card's state.
 */
#include "widgets/memo_text_view.h"

#include "widgets/memo_card_state.h"

MemoTextView::MemoTextView(MemoCardState* card, QWidget* parent) : QWidget(parent), card_(card) {}
