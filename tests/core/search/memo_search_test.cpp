#include "core/search/memo_search.h"

#include <gtest/gtest.h>

#include "core/search/memo_search_index.h"

namespace {

using Span = MemoSearch::Span;

// Renders spans as text with bold runs in brackets, so a table row reads like the row on screen.
QString render(const QString& text, const QList<Span>& spans) {
  QString out;
  qsizetype at = 0;
  for (const Span& s : spans) {
    EXPECT_EQ(s.start, at) << "spans must tile the text";
    EXPECT_GT(s.length, 0);
    const QString piece = text.mid(s.start, s.length);
    out += s.bold ? QLatin1Char('[') + piece + QLatin1Char(']') : piece;
    at = s.start + s.length;
  }
  EXPECT_EQ(at, text.size());
  return out;
}

TEST(MemoSearchHighlight, SpanTable) {
  struct Case {
    const char* text;
    const char* query;
    const char* shown;
  };
  const Case cases[] = {
      {"hello world", "o", "hell[o] w[o]rld"},
      {"Hello World", "WORLD", "Hello [World]"},   // bold keeps the memo's own letter case
      {"ABC", "abc", "[ABC]"},
      {"aaa", "aa", "[aa]a"},                        // occurrences never overlap
      {"aaaa", "aa", "[aa][aa]"},
      {"abc", "x", "abc"},
      {"abc", "", "abc"},
      {"", "a", ""},
      {"a *** b", "***", "a [***] b"},
      {"Straße STRASSE", "straße", "[Straße] STRASSE"},
      {"İstanbul istanbul", "istanbul", "İstanbul [istanbul]"},  // İ has no one-letter lower case
      {"x 😀 y 😀", "😀", "x [😀] y [😀]"},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(render(text, MemoSearch::highlight(text, QString::fromUtf8(c.query))), QString::fromUtf8(c.shown));
  }
}

TEST(MemoSearchHighlight, LettersWhoseLowerCaseIsLongerStillGiveValidSpans) {
  // U+0130 lower-cases to two code units in full mapping; any mapping must keep spans inside the text.
  const QString text = QStringLiteral("\u0130\u0130i\u0130");
  for (const QString& q : {QStringLiteral("i"), QStringLiteral("\u0130"), QStringLiteral("i\u0307")}) {
    const QList<Span> spans = MemoSearch::highlight(text, q);
    qsizetype at = 0;
    for (const Span& s : spans) {
      EXPECT_EQ(s.start, at);
      at += s.length;
    }
    EXPECT_EQ(at, text.size());
  }
}

TEST(MemoSearchShownText, PlaceholdersAndLineBreaks) {
  EXPECT_EQ(MemoSearch::shownText(QStringLiteral("pin {{SECURED:0}}\nand {{SECURED:12}}.")),
            QStringLiteral("pin *** and ***."));
  // Only the exact placeholder is masked.
  EXPECT_EQ(MemoSearch::shownText(QStringLiteral("{{SECURED:x}} {{SECURED:}}")),
            QStringLiteral("{{SECURED:x}} {{SECURED:}}"));
}

MemoPtr memoOn(const QString& id, const QString& content, int day, int hour = 0) {
  const DateTime d = DateTime::local(2025, 5, day, hour);
  return Memo::create(id, content, d, d, d);
}

QStringList ids(const QList<MemoPtr>& memos) {
  QStringList out;
  for (const MemoPtr& m : memos) out << m->id;
  return out;
}

TEST(MemoSearchIndex, MatchesTheShownTextNewestDayFirst) {
  MemoSearchIndex index;
  const MemoPtr secured = memoOn(QStringLiteral("s"), QStringLiteral("card {{SECURED:0}}"), 3);
  index.sync({memoOn(QStringLiteral("old"), QStringLiteral("Tea at noon"), 1), secured,
              memoOn(QStringLiteral("new"), QStringLiteral("more TEA"), 20),
              memoOn(QStringLiteral("lines"), QStringLiteral("green\ntea"), 7)});

  EXPECT_EQ(ids(index.find(QStringLiteral("tea"))), (QStringList{"new", "lines", "old"}));
  EXPECT_EQ(ids(index.find(QStringLiteral("green tea"))), QStringList{"lines"});  // a line break shows as a blank
  EXPECT_TRUE(index.find(QStringLiteral("SECURED")).isEmpty());  // the stored marker is not what anyone sees
  EXPECT_EQ(ids(index.find(QStringLiteral("card ***"))), QStringList{"s"});
  EXPECT_TRUE(index.find(QString()).isEmpty());

  // A memo changed in place is searched with its new text; a memo gone from the store is dropped.
  secured->content = QStringLiteral("nothing secret");
  index.sync({secured});
  EXPECT_EQ(ids(index.find(QStringLiteral("secret"))), QStringList{"s"});
  EXPECT_TRUE(index.find(QStringLiteral("tea")).isEmpty());
}

// Within one day too the latest memo comes first, whatever order the store holds them in.
TEST(MemoSearchIndex, MemosOfOneDayLatestFirst) {
  MemoSearchIndex index;
  index.sync({memoOn(QStringLiteral("9h"), QStringLiteral("walk"), 4, 9), memoOn(QStringLiteral("21h"), QStringLiteral("walk"), 4, 21),
              memoOn(QStringLiteral("5th"), QStringLiteral("walk"), 5, 1), memoOn(QStringLiteral("13h"), QStringLiteral("walk"), 4, 13)});
  EXPECT_EQ(ids(index.find(QStringLiteral("walk"))), (QStringList{"5th", "21h", "13h", "9h"}));
}

// The texts lie back to back in one buffer: a match may not run from one memo into the next, and
// one that does must not hide a real match further on.
TEST(MemoSearchIndex, AMatchNeverSpansTwoMemos) {
  MemoSearchIndex index;
  const QList<MemoPtr> memos = {memoOn(QStringLiteral("a"), QStringLiteral("ends with ab"), 1),
                                memoOn(QStringLiteral("b"), QStringLiteral("cd starts"), 1),
                                memoOn(QStringLiteral("c"), QStringLiteral("x abcd y"), 1)};
  index.sync(memos);
  EXPECT_EQ(ids(index.find(QStringLiteral("abcd"))), QStringList{"c"});
  EXPECT_EQ(ids(index.find(QStringLiteral("b cd"))), QStringList{});
  // Unchanged memos: nothing to redo, the same answers; an in-place edit is seen at the next sync.
  index.sync(memos);
  EXPECT_EQ(ids(index.find(QStringLiteral("ab"))), (QStringList{"a", "c"}));
  memos[1]->content = QStringLiteral("now abcd too");
  index.sync(memos);
  EXPECT_EQ(ids(index.find(QStringLiteral("abcd"))), (QStringList{"b", "c"}));
}

// A query is looked for by its least common character, which may sit anywhere in it: memos that
// are shorter than the query, or hold the character right at their start, are judged all the same.
TEST(MemoSearchIndex, FindsTheSameWhicheverCharacterOfTheQueryIsRarest) {
  MemoSearchIndex index;
  index.sync({memoOn(QStringLiteral("1"), QStringLiteral("aaaab"), 1), memoOn(QStringLiteral("2"), QStringLiteral("b"), 1),
              memoOn(QStringLiteral("3"), QStringLiteral("ab"), 1), memoOn(QStringLiteral("4"), QStringLiteral("aaa"), 1),
              memoOn(QStringLiteral("5"), QStringLiteral("bab"), 1)});
  const struct {
    const char* query;
    QStringList ids;
  } cases[] = {{"ab", {"1", "3", "5"}}, {"ba", {"5"}}, {"aab", {"1"}}, {"b", {"1", "2", "3", "5"}},
               {"aaaa", {"1"}}, {"abab", {}}, {"bb", {}}};
  for (const auto& c : cases) EXPECT_EQ(ids(index.find(QString::fromUtf8(c.query))), c.ids) << c.query;
}

}  // namespace
