#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
}  // namespace boxwell
