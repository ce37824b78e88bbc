/*
 * Tests ComposerAttachments, which holds image, video, audio and file path lists plus
 * securedMediaKeys of the form kind:index. Removing an item must renumber the secured keys of that
 * kind: the key for the removed index goes, keys with a higher index drop by one, and all other
 * keys keep their order. Toggling, the order of items() and clearing are checked separately.
 */
#include "core/composer/composer_attachments.h"

#include <gtest/gtest.h>

namespace {

struct RemoveCase {
  const char* name;
  QStringList keys;
  QString type;
  qsizetype index;
  bool removed;
  QStringList expectedKeys;
};

// Lets gtest print the case name in failure messages instead of the raw struct.
void PrintTo(const RemoveCase& c, std::ostream* os) { *os << c.name; }

ComposerAttachments threeOfEach() {
  ComposerAttachments a;
  // The four lists of a MediaImportResult are images, videos, audio and files, keyed img, vid, aud
  // and file.
  a.append(MediaImportResult{{"i0", "i1", "i2"}, {"v0", "v1", "v2"}, {"a0", "a1", "a2"}, {"f0", "f1", "f2"}});
  return a;
}

class RemoveMediaTable : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveMediaTable, RenumbersTheSecuredKeysOfThatKind) {
  const RemoveCase& c = GetParam();
  ComposerAttachments a = threeOfEach();
  // Twelve files give two-digit positions, so file:10 must become file:9 when file:1 is removed.
  a.filePaths = {"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11"};
  a.securedMediaKeys = c.keys;
  // A copy, so that a refused removal can be checked to change nothing at all.
  const ComposerAttachments before = a;

  EXPECT_EQ(a.removeMedia(c.type, c.index), c.removed);
  EXPECT_EQ(a.securedMediaKeys, c.expectedKeys);
  if (!c.removed) {
    EXPECT_EQ(a, before);
    return;
  }
  // listOf gives the list of a kind by pointer; the expected list is the old one without the
  // removed entry.
  QStringList expectedList = *before.listOf(c.type);
  expectedList.removeAt(c.index);
  EXPECT_EQ(*a.listOf(c.type), expectedList);
}

// Malformed keys such as img:x are neither parsed nor dropped; an index out of range, a negative
// index or an unknown kind returns false and keeps every key.
INSTANTIATE_TEST_SUITE_P(
    Remove, RemoveMediaTable,
    ::testing::Values(
        RemoveCase{"first and third secured, second removed", {"img:0", "img:2"}, "img", 1, true, {"img:0", "img:1"}},
        RemoveCase{"the secured one removed, later keys move, order kept",
                   {"img:2", "vid:0", "img:0", "img:1"}, "img", 0, true, {"img:1", "vid:0", "img:0"}},
        RemoveCase{"other kinds stay", {"img:1", "vid:2", "aud:1", "file:2"}, "vid", 0, true,
                   {"img:1", "vid:1", "aud:1", "file:2"}},
        RemoveCase{"two-digit positions", {"file:10", "file:1", "file:11"}, "file", 1, true, {"file:9", "file:10"}},
        RemoveCase{"last entry, earlier keys stay", {"aud:0", "aud:2"}, "aud", 2, true, {"aud:0"}},
        RemoveCase{"malformed keys are kept as they are", {"img:x", "img:", "img:2"}, "img", 0, true,
                   {"img:x", "img:", "img:1"}},
        RemoveCase{"index outside the list", {"img:0"}, "img", 3, false, {"img:0"}},
        RemoveCase{"negative index", {"img:0"}, "img", -1, false, {"img:0"}},
        RemoveCase{"unknown kind", {"img:0"}, "doc", 0, false, {"img:0"}}));

// toggleSecured appends a new key at the end or removes an existing one, and returns true either
// way; an index past the list or an unknown kind returns false and changes nothing.
TEST(ComposerAttachments, ToggleAddsAtTheEndAndRemoves) {
  ComposerAttachments a = threeOfEach();
  EXPECT_TRUE(a.toggleSecured("vid", 2));
  EXPECT_TRUE(a.toggleSecured("img", 0));
  EXPECT_EQ(a.securedMediaKeys, (QStringList{"vid:2", "img:0"}));
  EXPECT_TRUE(a.isSecured("img", 0));
  EXPECT_TRUE(a.toggleSecured("vid", 2));
  EXPECT_EQ(a.securedMediaKeys, QStringList{"img:0"});
  EXPECT_FALSE(a.toggleSecured("img", 3));
  EXPECT_FALSE(a.toggleSecured("x", 0));
  EXPECT_EQ(a.securedMediaKeys, QStringList{"img:0"});
}

// items() lists all images first, then videos, audio and files, each kind in the order appended
// over both calls, with the index counted within its kind.
TEST(ComposerAttachments, ItemsFollowStripOrder) {
  ComposerAttachments a;
  a.append(MediaImportResult{{"i0"}, {}, {"a0", "a1"}, {"f0"}});
  a.append(MediaImportResult{{"i1"}, {"v0"}, {}, {}});
  const QList<ComposerMediaItem> items = a.items();
  QStringList keys;
  for (const auto& item : items) keys.append(item.key() + "=" + item.path);
  EXPECT_EQ(keys, (QStringList{"img:0=i0", "img:1=i1", "vid:0=v0", "aud:0=a0", "aud:1=a1", "file:0=f0"}));
  EXPECT_FALSE(a.isEmpty());
  a.clear();
  EXPECT_TRUE(a.isEmpty());
  EXPECT_TRUE(a.items().isEmpty());
}

}  // namespace
