#pragma once

#include <QString>

#include "core/text/markdown_document.h"

// The block document as markdown text, in forms that the decoder reads back to the same blocks:
//   paragraph       its text, with markdown characters escaped ("\*", "\#" at a line start, ...);
//                   a raw paragraph exactly as it was written
//   heading         "#" x level, a blank, the text
//   todo_list       "- [x] " or "- [ ] " and the text
//   bulleted_list   "- " and the text; numbered_list "N. " and the text, numbered on from the
//                   first item of a run of numbered blocks
//   quote           "> " before each line
//   code            a fence of three backquotes (longer when the code holds a run of three or more)
//                   directly followed by the language, a line break, the code, a line break and
//                   the closing fence
//   divider "---"; image "![alt](url)"; table in pipe form with its alignment row
// Each block ends with a line break and blocks are separated by "\n" (one empty line between
// them); children follow their block, indented under it. Empty paragraphs have no markdown form
// and are left out.
namespace MarkdownEncoder {

QString encode(const BlockDocument& document);
QString encodeInline(const Delta& delta);

}  // namespace MarkdownEncoder
