#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>

#include "core/composer/styled_text_span.h"
#include "core/composer/text_editing_value.h"
#include "core/text/text_range.h"

// The composer's text model: text, selection and composing region plus the secured ranges that
// the user marked or that detection found. Ranges follow edits of the text; `changed` is the
// listener notification (synchronous, like every direct Qt signal).
//
// A listener that reacts to `changed` by marking several ranges must use `markSecuredAll`, which
// merges them all and notifies once; marking them one by one would re-enter every listener once
// per range.
class SecureTextEditingController : public QObject {
  Q_OBJECT

 public:
  static constexpr QRgb kSecuredBackground = 0x33888888;  // grey, 20 % opacity
  static constexpr QRgb kHashtagColor = 0xFF2196F3;       // opaque blue

  explicit SecureTextEditingController(QObject* parent = nullptr);

  const TextEditingValue& value() const { return value_; }
  // Moves the ranges from the old text to the new one (when the text changed), then stores the
  // value; listeners are told when the value differs.
  void setValue(const TextEditingValue& v);

  const QString& text() const { return value_.text; }
  // Replaces the text; the selection and composing region are dropped.
  void setText(const QString& text);
  void clear();

  // Sorted by start; after a mark no two ranges overlap or touch.
  const QList<TextRange>& securedRanges() const { return ranges_; }
  // Whether range `index` was marked only by automatic securing (a range merged with one the user
  // marked counts as the user's); false for an index outside the list.
  bool isAutomatic(qsizetype index) const;

  // Adds [min, max) of the selection, merged with every range it overlaps or touches. A selection
  // with a negative offset or collapsed is ignored; any other notifies, even when nothing changed.
  void markSecured(TextRange selection);
  // Marks every valid range of `selections` as `markSecured` would and notifies once when at
  // least one was valid.
  void markSecuredAll(const QList<TextRange>& selections);
  // Automatic securing: removes the automatic ranges equal to one in `release`, then marks
  // `secure` as automatic ranges; notifies once when anything changed. Ranges the user marked are
  // never removed here.
  void updateAutomatic(const QList<TextRange>& release, const QList<TextRange>& secure);
  // Removes the range at `index`; an index outside the list is ignored without notice.
  void removeSecured(qsizetype index);
  // Removes every range; always notifies.
  void clearSecuredRanges();

  // The text split into plain, hashtag and secured pieces. Secured ranges are clamped to the text;
  // hashtags ("#" and one or more non-space characters) are found only outside secured ranges.
  QList<StyledTextSpan> buildTextSpans() const;
  // The same pieces as formats over `base` for a QTextLayout (plain pieces are left out).
  QList<QTextLayout::FormatRange> buildFormats(const QTextCharFormat& base = {}) const;

  // The hashtag and plain pieces of text[from, to), appended to `out`.
  static void appendHashtagSpans(const QString& text, qsizetype from, qsizetype to, QList<StyledTextSpan>& out);

 signals:
  void changed();

 private:
  bool mergeRange(TextRange selection, bool automatic);
  void adjustRangesForEdit(const QString& oldText, const QString& newText);

  TextEditingValue value_;
  QList<TextRange> ranges_;
  QList<bool> automatic_;  // one flag per range
};
