/*
 * Builds the video grid widget, keeping a pointer to its memo card's state.
 */
#include "widgets/memo_video_grid.h"

#include "widgets/memo_card_state.h"

MemoVideoGrid::MemoVideoGrid(MemoCardState* card, QWidget* parent) : QWidget(parent), card_(card) {}
