#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "boxwell/binary/key.h"
#include "boxwell/util/boxwell_error.h"

namespace boxwell {
namespace {

std::vector<Key> sorted(std::vector<Key> keys) {
  std::sort(keys.begin(), keys.end(), KeyLess{});
  return keys;
}

TEST(Key, IntsBeforeTextsAndTextsByUtf16CodeUnits) {
  EXPECT_EQ(sorted({10, 2, "b", "B", "a"}), (std::vector<Key>{2, 10, "B", "a", "b"}));
  EXPECT_EQ(sorted({3, -5, std::int64_t{1} << 40, 0}),
            (std::vector<Key>{-5, 0, 3, std::int64_t{1} << 40}));
  // Supplementary characters are surrogate pairs (0xD800..) in UTF-16 and so sort before
  // U+E000..U+FFFF, although their UTF-8 bytes (F0..) sort after those (EE.., EF..).
  const Key fullwidthTilde("\xEF\xBD\x9E");  // U+FF5E
  const Key privateUse("\xEE\x80\x80");      // U+E000
  const Key emoji("\xF0\x9F\x98\x80");       // U+1F600
  const Key linearB("\xF0\x90\x80\x80");     // U+10000
  const Key hangul("\xEA\xB0\x80");          // U+AC00
  EXPECT_EQ(sorted({fullwidthTilde, privateUse, emoji, linearB, hangul}),
            (std::vector<Key>{hangul, linearB, emoji, privateUse, fullwidthTilde}));
  // A prefix comes first; a difference inside a multi-byte character decides by that character.
  EXPECT_LT(defaultKeyComparator("ab", "abc"), 0);
  EXPECT_GT(defaultKeyComparator("a\xC3\xA9", "a\xC3\xA8"), 0);
  EXPECT_EQ(defaultKeyComparator("\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"), 0);
  EXPECT_LT(defaultKeyComparator(4294967295LL, ""), 0);
  EXPECT_GT(defaultKeyComparator("", -1), 0);
}

// UTF-8 text to UTF-16 code units, for the reference order.
std::u16string utf16(std::string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += static_cast<size_t>(n);
  }
  return out;
}

// The inline comparison and the per-node summary against the order of UTF-16 code units, on
// texts built from characters of every UTF-8 length around the places where the orders differ,
// with long shared beginnings so that the summary of the first eight bytes often ties.
TEST(Key, FastComparisonAndSummaryFollowUtf16Order) {
  const std::vector<std::string> pieces = {"", "a", "B", "z", "\x7F", "\xC3\xA9", "\xDF\xBF", "\xE0\xA0\x80",
                                           "\xED\x9F\xBF", "\xEE\x80\x80", "\xEF\xBF\xBF", "\xF0\x90\x80\x80",
                                           "\xF4\x8F\xBF\xBF", "memo-2025", std::string(1, '\0')};
  std::mt19937 rng(7);
  std::vector<Key> keys;
  for (int i = 0; i < 600; ++i) {
    std::string text;
    const int parts = static_cast<int>(rng() % 6);
    for (int k = 0; k < parts; ++k) text += pieces[rng() % pieces.size()];
    keys.emplace_back(text);
  }
  for (std::int64_t v : {std::int64_t{-1} << 62, std::int64_t{-7}, std::int64_t{0}, std::int64_t{1},
                         std::int64_t{2}, std::int64_t{4294967295}, std::int64_t{1} << 62}) {
    keys.emplace_back(v);
  }
  auto reference = [](const Key& a, const Key& b) {
    if (a.isInt() != b.isInt()) return a.isInt() ? -1 : 1;
    if (a.isInt()) return a.asInt() < b.asInt() ? -1 : (a.asInt() > b.asInt() ? 1 : 0);
    const std::u16string x = utf16(a.asText());
    const std::u16string y = utf16(b.asText());
    return x < y ? -1 : (x > y ? 1 : 0);
  };
  for (const Key& a : keys) {
    for (const Key& b : keys) {
      const int want = reference(a, b);
      const int got = defaultKeyComparator(a, b);
      ASSERT_EQ((got > 0) - (got < 0), want) << a.toString() << " / " << b.toString();
      const std::uint64_t pa = KeyComparator::prefix(a);
      const std::uint64_t pb = KeyComparator::prefix(b);
      if (pa != pb) ASSERT_EQ(pa < pb ? -1 : 1, want) << a.toString() << " / " << b.toString();
    }
  }
}

TEST(Key, KeyRule) {
  struct Case {
    Key key;
    bool storable;
  };
  const std::vector<Case> cases = {
      {Key(0), true},
      {Key(4294967295LL), true},
      {Key(-1), false},
      {Key(4294967296LL), false},
      {Key(""), true},
      {Key(std::string(255, 'x')), true},
      {Key(std::string(256, 'x')), false},
      // 85 three-byte characters are 255 bytes; one more character is over.
      {Key([] {
         std::string s;
         for (int i = 0; i < 85; ++i) s += "\xEA\xB0\x80";
         return s;
       }()),
       true},
      {Key(std::string(254, 'x') + "\xC3\xA9"), false},
      {Key(std::string("\xC3")), false},
      {Key(std::string("\xED\xA0\x80")), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.key.isStorable(), c.storable) << c.key.toString().size();
    if (c.storable) {
      EXPECT_NO_THROW(c.key.checkStorable());
    } else {
      EXPECT_THROW(c.key.checkStorable(), BoxwellError);
    }
  }
  try {
    Key(-1).checkStorable();
  } catch (const BoxwellError& e) {
    EXPECT_STREQ(e.what(), "BoxwellError: Integer keys need to be in the range 0 to 4294967295, got -1.");
  }
}

TEST(Key, CopiesAndMovesKeepTheTextOnEitherSideOfTheInlineLimit) {
  const std::string lengths[] = {"", std::string(Key::kInlineTextBytes, 'a'),
                                 std::string(Key::kInlineTextBytes + 1, 'b'), std::string(300, 'c')};
  for (const std::string& text : lengths) {
    Key original(text);
    Key copy(original);
    EXPECT_TRUE(copy.isText());
    EXPECT_EQ(copy.asText(), text);
    EXPECT_EQ(copy, original);
    EXPECT_EQ(std::hash<Key>{}(copy), std::hash<Key>{}(original));

    Key assigned(7);
    assigned = copy;
    EXPECT_EQ(assigned.asText(), text);
    assigned = assigned;  // NOLINT(self-assign): must leave the key whole
    EXPECT_EQ(assigned.asText(), text);

    Key moved(std::move(copy));
    EXPECT_EQ(moved.asText(), text);
    copy = Key("reused");  // a moved-from key can be given a new value
    EXPECT_EQ(copy.asText(), "reused");

    Key target("x");
    target = std::move(moved);
    EXPECT_EQ(target.asText(), text);
    EXPECT_EQ(target, original);
    target = Key(42);
    EXPECT_TRUE(target.isInt());
    EXPECT_EQ(target.asInt(), 42);
    EXPECT_NE(target, original);
  }
  // A text is never equal to an integer, whatever the bytes.
  EXPECT_NE(Key(""), Key(0));
}

}  // namespace
}  // namespace boxwell
