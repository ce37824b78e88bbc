#pragma once

#include "ui/cards/media/file_card_widget.h"
#include "ui/cards/media/media_row_list.h"

// The file attachments of a memo card, each a file card; cards are kept across redraws of the
// card.
class MemoFileList : public MediaRowList<FileCardWidget> {
  Q_OBJECT
 public:
  explicit MemoFileList(MemoCardState* card, QWidget* parent = nullptr);
};
