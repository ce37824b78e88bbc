/*
 * Builds the markdown body widget, keeping a pointer to its memo card's state.
 */
#include "widgets/markdown_memo_body.h"

#include "widgets/memo_card_state.h"

MarkdownMemoBody::MarkdownMemoBody(MemoCardState* card, QWidget* parent) : QWidget(parent), card_(card) {}
