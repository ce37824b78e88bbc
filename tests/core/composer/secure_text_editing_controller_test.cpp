// test-main: gui
#include "core/composer/secure_text_editing_controller.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "core/composer/secure_text_highlighter.h"
#include "core/security/sensitive/sensitive_detector.h"

namespace {

using R = TextRange;
using K = StyledTextSpan::Kind;

// expected is the full sorted, merged list after the mark, and notifies says whether changed fired
// exactly once.
struct MarkCase {
  const char* name;
  QList<R> existing;
  R selection;
  QList<R> expected;
  bool notifies;
};

// GoogleTest calls this to name a failing parameter by its case name instead of dumping its bytes.
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class MarkTable : public ::testing::TestWithParam<MarkCase> {};

// The text is 40 characters so every range lies inside it. The listener connects after
// markSecuredAll, so only the markSecured call is counted.
TEST_P(MarkTable, MergesAndNotifies) {
  const MarkCase& c = GetParam();
  SecureTextEditingController ctl;
  ctl.setText(QString(40, QChar('x')));
  ctl.markSecuredAll(c.existing);
  int notified = 0;
  QObject::connect(&ctl, &SecureTextEditingController::changed, [&] { ++notified; });
  ctl.markSecured(c.selection);
  EXPECT_EQ(ctl.securedRanges(), c.expected);
  EXPECT_EQ(notified, c.notifies ? 1 : 0);
}

// Ranges that touch, end 5 and start 5, merge into one. A selection already inside a range still
// notifies though the list stays the same. A reversed selection is normalised. Collapsed or
// negative selections change nothing and do not notify.
INSTANTIATE_TEST_SUITE_P(
    Marks, MarkTable,
    ::testing::Values(MarkCase{"touching ranges merge", {R(5, 8)}, R(2, 5), {R(2, 8)}, true},
                      MarkCase{"a gap keeps two ranges", {R(5, 8)}, R(2, 4), {R(2, 4), R(5, 8)}, true},
                      MarkCase{"spanning two ranges and the gap", {R(2, 4), R(6, 8), R(20, 22)}, R(3, 7),
                               {R(2, 8), R(20, 22)}, true},
                      MarkCase{"inside an existing range still notifies", {R(2, 10)}, R(3, 4), {R(2, 10)}, true},
                      MarkCase{"reversed selection", {}, R(9, 4), {R(4, 9)}, true},
                      MarkCase{"collapsed is ignored", {R(5, 8)}, R(3, 3), {R(5, 8)}, false},
                      MarkCase{"negative is ignored", {}, R(-1, 3), {}, false},
                      MarkCase{"kept sorted", {R(10, 12)}, R(1, 2), {R(1, 2), R(10, 12)}, true}));

struct EditCase {
  const char* name;
  QString before;
  QList<R> ranges;
  QString after;
  QList<R> expected;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditTable : public ::testing::TestWithParam<EditCase> {};

// The ranges are set on the text before the edit, then setText with the new text moves, keeps or
// drops them according to where the change falls.
TEST_P(EditTable, RangesFollowTheEdit) {
  const EditCase& c = GetParam();
  SecureTextEditingController ctl;
  ctl.setText(c.before);
  ctl.markSecuredAll(c.ranges);
  ctl.setText(c.after);
  EXPECT_EQ(ctl.securedRanges(), c.expected);
}

// All 16 characters differ, so each edit has a single position.
const QString base = "0123456789abcdef";

// Inserting at a range's start shifts it: (5,10) becomes (6,11). Inserting at its end leaves it
// alone, and changing anything inside drops it. In "abcxxdefg" the deleted x is taken as the one
// at index 4, inside (4,6), so that range is dropped. The emoji is two UTF-16 units, so (5,10)
// becomes (7,12).
INSTANTIATE_TEST_SUITE_P(
    Edits, EditTable,
    ::testing::Values(
        EditCase{"typing at the start of a range moves it", base, {R(5, 10)}, "01234X56789abcdef", {R(6, 11)}},
        EditCase{"typing right after a range keeps it", base, {R(5, 10)}, "0123456789Xabcdef", {R(5, 10)}},
        EditCase{"typing inside a range drops it", base, {R(5, 10)}, "0123456X789abcdef", {}},
        EditCase{"deleting before a range moves it", base, {R(5, 10)}, "012356789abcdef", {R(4, 9)}},
        EditCase{"deleting inside a range drops it", base, {R(5, 10)}, "01234567abcdef", {}},
        EditCase{"same length replacement moves nothing", base, {R(5, 10)}, "01234567X9abcdef", {R(5, 10)}},
        EditCase{"equal neighbours: deletion seen at the later one", "abcxxdefg", {R(4, 6)}, "abcxdefg", {}},
        EditCase{"clearing drops every range", base, {R(1, 3), R(5, 10)}, "", {}},
        EditCase{"paste before two ranges", base, {R(1, 3), R(5, 10)}, "PASTE" + base, {R(6, 8), R(10, 15)}},
        EditCase{"emoji typed before a range counts two units", base, {R(5, 10)},
                 "0" + QString::fromUtf8("\xF0\x9F\x98\x80") + "123456789abcdef", {R(7, 12)}}));

// Out-of-range indexes 5 and -1 are ignored silently. The count of 3 comes from removeSecured(0)
// and both clears, so clearing an already empty list still notifies.
TEST(SecureTextEditingControllerTest, RemoveAndClear) {
  SecureTextEditingController ctl;
  ctl.setText(base);
  ctl.markSecuredAll({R(1, 2), R(4, 6)});
  int notified = 0;
  QObject::connect(&ctl, &SecureTextEditingController::changed, [&] { ++notified; });
  ctl.removeSecured(5);
  ctl.removeSecured(-1);
  EXPECT_EQ(notified, 0);
  ctl.removeSecured(0);
  EXPECT_EQ(ctl.securedRanges(), (QList<R>{R(4, 6)}));
  ctl.clearSecuredRanges();
  ctl.clearSecuredRanges();
  EXPECT_TRUE(ctl.securedRanges().isEmpty());
  EXPECT_EQ(notified, 3);
}

// The composer's loop: detection runs on every notification and secures what it finds. A range
// marked while listeners hear of an edit stays on the text it was marked on, and the batch makes
// one nested notification however many matches there are.
TEST(SecureTextEditingControllerTest, DetectionListenerMarksABatchOnce) {
  SecureTextEditingController ctl;
  int notified = 0;
  int depth = 0;
  int maxDepth = 0;
  // This listener stands in for the composer's detector. Passing the current ranges keeps it from
  // matching text that is already secured.
  QObject::connect(&ctl, &SecureTextEditingController::changed, [&] {
    ++notified;
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    const auto matches = SensitiveDetector::detect(ctl.text(), {SensitiveCategory::cardNumber}, ctl.securedRanges());
    QList<R> ranges;
    for (const auto& m : matches) ranges.append(m.range);
    ctl.markSecuredAll(ranges);
    --depth;
  });
  const QString before = "pay  now";
  ctl.setText(before);
  QString pasted = before;
  const QString cards = "1111-2222-3333-4444 5555-6666-7777-8888 9999-0000-1111-2222";
  pasted.insert(4, cards);
  // This resets the count so that only notifications from the paste are counted.
  notified = 0;
  ctl.setText(pasted);
  // "pay " is 4 units and each card number is 19, with one space between them: (4,23), (24,43),
  // (44,63). The paste notifies once and the single markSecuredAll nests once. The nested run
  // finds nothing new and adds no third notification.
  EXPECT_EQ(ctl.securedRanges(), (QList<R>{R(4, 23), R(24, 43), R(44, 63)}));
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(maxDepth, 2);
}

// A hashtag starts at any "#", even inside a word, and runs to the next white space, with commas
// included. So "#b," is (1,4) and "#tag," is (5,10).
TEST(SecureTextEditingControllerTest, SpansColourHashtagsOutsideSecuredRanges) {
  SecureTextEditingController ctl;
  ctl.setText("a#b, #tag, x");
  EXPECT_EQ(ctl.buildTextSpans(), (QList<StyledTextSpan>{{0, 1, K::plain}, {1, 4, K::hashtag}, {4, 5, K::plain},
                                                         {5, 10, K::hashtag}, {10, 12, K::plain}}));

  // A range cuts a hashtag short, and the rest after the range is no hashtag; a range past the
  // end of the text is clamped.
  ctl.setText("see #secret here");
  // "see #secret here" is 16 units. The secured (6,11) splits the tag into hashtag (4,6). Then
  // (11,15) is plain, and (15,30) is clamped to (15,16).
  ctl.markSecuredAll({R(6, 11), R(15, 30)});
  EXPECT_EQ(ctl.buildTextSpans(), (QList<StyledTextSpan>{{0, 4, K::plain}, {4, 6, K::hashtag}, {6, 11, K::secured},
                                                         {11, 15, K::plain}, {15, 16, K::secured}}));

  ctl.clearSecuredRanges();
  ctl.setText("plain");
  EXPECT_EQ(ctl.buildTextSpans(), (QList<StyledTextSpan>{{0, 5, K::plain}}));
  // Hashtags end at ECMAScript white space, the ideographic space included.
  ctl.setText(QString::fromUtf16(u"#a\u3000#b"));
  EXPECT_EQ(ctl.buildTextSpans(), (QList<StyledTextSpan>{{0, 2, K::hashtag}, {2, 3, K::plain}, {3, 5, K::hashtag}}));
}

// Layout formats are relative to each block. The first block, "first #one", is 10 units plus a
// line break, so the second starts at 11 and the range (14,18) draws at 3 with length 4. Clearing
// the ranges clears the formats, since the highlighter follows the controller's changes.
TEST(SecureTextHighlighterTest, DrawsRangesAcrossBlocks) {
  SecureTextEditingController ctl;
  QTextDocument doc;
  SecureTextHighlighter highlighter(&ctl, &doc);
  const QString text = "first #one\nsecond line";
  doc.setPlainText(text);
  ctl.setText(text);
  ctl.markSecured(R(14, 18));  // "cond" in the second block

  const QTextBlock first = doc.firstBlock();
  const QList<QTextLayout::FormatRange> f1 = first.layout()->formats();
  ASSERT_EQ(f1.size(), 1);
  EXPECT_EQ(f1[0].start, 6);
  EXPECT_EQ(f1[0].length, 4);
  EXPECT_EQ(f1[0].format.foreground().color().rgba(), SecureTextEditingController::kHashtagColor);

  const QList<QTextLayout::FormatRange> f2 = first.next().layout()->formats();
  ASSERT_EQ(f2.size(), 1);
  EXPECT_EQ(f2[0].start, 3);
  EXPECT_EQ(f2[0].length, 4);
  EXPECT_EQ(f2[0].format.background().color().rgba(), SecureTextEditingController::kSecuredBackground);

  ctl.clearSecuredRanges();
  EXPECT_TRUE(first.next().layout()->formats().isEmpty());
}

}  // namespace
