/*
 * Binds the shared row list to the memo's file paths under the "file" kind, with one
 * FileCardWidget row each.
 */
#include "ui/cards/media/memo_file_list.h"

MemoFileList::MemoFileList(MemoCardState* card, QWidget* parent)
    : MediaRowList(card, QStringLiteral("file"), &Memo::filePaths, parent) {
  setObjectName(QStringLiteral("memoFileList"));
}
