/*
 * Builds the image grid widget, keeping a pointer to its memo card's state.
 */
#include "widgets/memo_image_grid.h"

#include "widgets/memo_card_state.h"

MemoImageGrid::MemoImageGrid(MemoCardState* card, QWidget* parent) : QWidget(parent), card_(card) {}
