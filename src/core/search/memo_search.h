#pragma once

#include <QList>
#include <QString>
#include <vector>

// What search compares and shows, as pure functions on text. Search matches the text a person sees
// in a result row: every secured placeholder as "***" (never the stored "{{SECURED:k}}" marker,
// which would let a query for "SECURED" find every secured memo) and every line break as a blank.
// Case is ignored by lower-casing both sides one code point at a time, so positions in the
// lower-cased text map back to the shown text even where a letter's lower case has another length.
class MemoSearch {
 public:
  // One run of a result row's text: [start, start + length) of the shown text.
  struct Span {
    qsizetype start = 0;
    qsizetype length = 0;
    bool bold = false;
    bool operator==(const Span& o) const = default;
  };

  // The row text of a memo's content: placeholders as "***", "\n" as " ".
  static QString shownText(const QString& content);

  // Lower case, code point by code point. With `origin`, origin[i] is the index in `text` of the
  // code point that produced unit i of the result, and one more entry holds text.size().
  static QString fold(const QString& text, std::vector<qsizetype>* origin = nullptr);

  // Whether the shown text contains `query` (already trimmed, not empty), ignoring case.
  static bool matches(const QString& shownText, const QString& query);

  // The runs of `text` with every occurrence of `query` bold, left to right, never overlapping.
  // An empty query gives the whole text as one plain run (none for an empty text).
  static QList<Span> highlight(const QString& text, const QString& query);
};
