#include "widgets/memo_file_list.h"

#include "widgets/memo_card_state.h"

MemoFileList::MemoFileList(MemoCardState* card, QWidget* parent) : QWidget(parent), card_(card) {}
