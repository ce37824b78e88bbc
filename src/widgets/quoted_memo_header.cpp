/*
 * Builds the quoted memo header, keeping a pointer to its memo card's state.
 */
#include "widgets/quoted_memo_header.h"

#include "widgets/memo_card_state.h"

QuotedMemoHeader::QuotedMemoHeader(MemoCardState* card, QWidget* parent) : QWidget(parent), card_(card) {}
