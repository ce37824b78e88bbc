/*
 * Tests Boxwell boxes in a temporary folder. All file work goes through FaultyFileOps, which
 * counts writes, syncs and renames and can inject failures. The tests cover box names, file
 * permissions and error texts, then key order, key limits and write batching. They also check
 * rollback after failed or torn writes, and the compaction threshold, ordering and failure
 * handling. Further tests cover concurrent use, self-saving objects, object lists and the
 * documents folder. Many reopen the folder with a fresh Boxwell to check what actually reached
 * disk.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

#include "boxwell/binary/binary_reader.h"
#include "boxwell/binary/binary_writer.h"
#include "boxwell/boxwell.h"
#include "boxwell/faulty_file_ops.h"
#include "boxwell/temp_dir.h"
#include "boxwell/test_note.h"
#include "boxwell/util/debug_log.h"

namespace boxwell {
namespace {

using test::FaultyFileOps;
using test::Note;
using test::TempDir;

// Turns the outcome into one comparable string: Boxwell's message, "other: " plus the text of any
// other exception, or "no error".
std::string errorText(const std::function<void()>& body) {
  try {
    body();
  } catch (const BoxwellError& e) {
    return e.message();
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
  return "no error";
}

// Gives 0 when stat fails, so a missing file reads as empty.
uint64_t fileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// The keys of the frames in a box file, in file order.
std::vector<Key> keysInFile(const std::string& path, const TypeRegistry& registry) {
  // Reads frames from the start and stops at the first offset where readFrame gives nothing.
  auto bytes = test::readBytes(path);
  BinaryReader reader(bytes, registry);
  std::vector<Key> keys;
  while (reader.usedBytes() < bytes.size()) {
    auto frame = reader.readFrame(static_cast<int64_t>(reader.usedBytes()));
    if (!frame) break;
    keys.push_back(frame->key);
  }
  return keys;
}

class BoxTest : public ::testing::Test {
 protected:
  // The nested folder does not exist yet; passing ops sends every file operation of this store
  // through the faulty ops.
  void SetUp() override {
    store.init(dir.path() + "/nested/home", ops);
    store.registerAdapter(std::make_shared<test::NoteAdapter>());
  }
  // file("") is the box folder itself.
  std::string file(const std::string& name) { return dir.path() + "/nested/home/" + name; }

  TempDir dir;
  FaultyFileOps ops;
  Boxwell store;
};

// Compaction needs deleted > 60 and deleted / entries > 0.15, both strict. 61/406 ≈ 0.1502 passes
// and 61/407 ≈ 0.1499 fails. 90/600 is exactly 0.15 and fails, while 90/599 passes. With 0
// entries, 61 deleted compacts but 60 does not.
TEST(CompactionRuleTest, StrictThresholdsOfSixtyAndFifteenPercent) {
  struct Case {
    size_t entries, deleted;
    bool compacts;
  } cases[] = {
      {406, 61, true}, {407, 61, false}, {600, 90, false}, {599, 90, true},
      {10, 60, false}, {0, 60, false},   {0, 61, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(defaultCompactionStrategy(c.entries, c.deleted), c.compacts)
        << c.deleted << " deleted of " << c.entries;
  }
}

TEST_F(BoxTest, OpensInANewFolderWithPrivateFilesAndSharesTheBoxAcrossNames) {
  // Names are case-folded: any spelling returns the same box, stored under the lower-case name.
  auto& memos = store.openBox<Note>("Memos");
  EXPECT_EQ(&memos, &store.box<Note>("memos"));
  EXPECT_EQ(&memos, &store.openBox<Note>("MEMOS"));
  EXPECT_EQ(memos.name(), "memos");
  EXPECT_EQ(memos.path(), file("memos.boxwell"));
  struct stat st {};
  ASSERT_EQ(::stat(file("").c_str(), &st), 0);
  // Folder mode 0700 and files 0600: owner access only.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const char* name : {"memos.boxwell", "memos.lock"}) {
    ASSERT_EQ(::stat(file(name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

TEST_F(BoxTest, ErrorTextsOfLookupsTypesAndClosedBoxes) {
  // A Boxwell that was never initialised has no folder to open a box in.
  Boxwell fresh;
  EXPECT_EQ(errorText([&] { fresh.openBox("memos"); }),
            "You need to initialize Boxwell or provide a path to store the box.");
  EXPECT_EQ(errorText([&] { store.box<Note>("memos"); }),
            "Box not found. Did you forget to call Boxwell.openBox()?");
  auto& memos = store.openBox<Note>("memos");
  // Asking for an open box with another type, or untyped, fails and names the type it was opened
  // with.
  const std::string typeError = "The box \"memos\" is already open and of type Box<Note>.";
  EXPECT_EQ(errorText([&] { store.box<std::string>("Memos"); }), typeError);
  EXPECT_EQ(errorText([&] { store.box("memos"); }), typeError);
  EXPECT_EQ(errorText([&] { store.openBox<std::string>("memos"); }), typeError);
  // An untyped open is reported as Box<dynamic>.
  store.openBox("settings");
  EXPECT_EQ(errorText([&] { store.box<Note>("settings"); }),
            "The box \"settings\" is already open and of type Box<dynamic>.");

  memos.put("a", std::make_shared<Note>("x"));
  memos.close();
  memos.close();  // the second close does nothing
  const std::string closed = "Box has already been closed.";
  EXPECT_EQ(errorText([&] { memos.get("a"); }), closed);
  EXPECT_EQ(errorText([&] { memos.length(); }), closed);
  EXPECT_EQ(errorText([&] { memos.put("b", std::make_shared<Note>("y")); }), closed);
  EXPECT_EQ(errorText([&] { memos.clear(); }), closed);
  EXPECT_EQ(errorText([&] { memos.compact(); }), closed);
  // After close the box leaves the registry, so lookups fail as if it had never been opened.
  EXPECT_EQ(errorText([&] { store.box<Note>("memos"); }),
            "Box not found. Did you forget to call Boxwell.openBox()?");
  EXPECT_FALSE(store.isBoxOpen("memos"));
  EXPECT_FALSE(ops.exists(file("memos.lock")));  // a closing box deletes its lock file
}

TEST_F(BoxTest, WritesAreVisibleAtOnceAndDefaultsOnlyForAbsentKeys) {
  auto& settings = store.openBox("settings");
  settings.put("a", 1);
  EXPECT_EQ(settings.get("a"), Value(1));
  EXPECT_TRUE(settings.containsKey("a"));
  settings.put("nothing", Value());
  // A stored null counts as present, so the default is used only for keys that are absent.
  EXPECT_EQ(settings.get("themeMode", "system"), Value("system"));
  EXPECT_TRUE(settings.get("nothing", "system").isNull());

  auto& tombstones = store.openBox<std::string>("syncTombstones");
  tombstones.put("m1", "2026-12-15T10:00:00.000");
  EXPECT_EQ(tombstones.get("m1"), std::optional<std::string>("2026-12-15T10:00:00.000"));
  EXPECT_EQ(tombstones.get("m2", "none"), std::optional<std::string>("none"));
  // A typed box returns optionals, both from get and from values.
  EXPECT_EQ(tombstones.values(), (std::vector<std::optional<std::string>>{"2026-12-15T10:00:00.000"}));
}

TEST_F(BoxTest, KeysIterateInKeyOrder) {
  auto& box = store.openBox("order");
  box.putAll({{10, 1}, {2, 2}, {"b", 3}, {"B", 4}, {"a", 5}});
  // Integer keys sort numerically before string keys, and strings compare byte-wise, so "B"
  // precedes "a".
  EXPECT_EQ(box.keys(), (std::vector<Key>{2, 10, "B", "a", "b"}));
  EXPECT_EQ(box.values(), (std::vector<Value>{2, 1, 4, 5, 3}));
  // The live entries, unchanged by the visit, follow later writes and a deletion.
  box.deleteKey("B");
  // The visit sees the deletion of "B" and the new null value under "c".
  box.put("c", Value());
  std::vector<std::pair<Key, Value>> seen;
  box.forEachEntry([&](const Key& key, const Value& value) { seen.emplace_back(key, value); });
  EXPECT_EQ(seen, (std::vector<std::pair<Key, Value>>{{2, 2}, {10, 1}, {"a", 5}, {"b", 3}, {"c", Value()}}));
  box.close();
  EXPECT_EQ(errorText([&] { box.forEachEntry([](const Key&, const Value&) {}); }), "Box has already been closed.");
}

TEST_F(BoxTest, AddTakesTheNextIntegerKey) {
  auto& box = store.openBox("counter");
  // add takes one more than the largest integer key so far and ignores string keys: after 41 it
  // gives 42.
  EXPECT_EQ(box.add("first"), 0);
  EXPECT_EQ(box.add("second"), 1);
  box.put(41, "x");
  box.put("text", "y");
  EXPECT_EQ(box.add("third"), 42);
}

TEST_F(BoxTest, KeysOutsideTheRulesChangeNothing) {
  auto& box = store.openBox("peers");
  box.put("kept", 1);
  uint64_t before = fileSize(box.path());
  // Refused keys: integers outside 0 to 4294967295, strings over 255 bytes, and strings that are
  // not valid UTF-8.
  const Key bad[] = {Key(int64_t{4294967296}), Key(-1), Key(std::string(256, 'k')),
                     Key(std::string("\xC3"))};
  for (const Key& key : bad) {
    EXPECT_THROW(box.put(key, 2), BoxwellError) << key.toString();
    // One bad key rejects the whole batch, so "fine" is never stored and the file size is
    // unchanged.
    EXPECT_THROW(box.putAll({{"fine", 3}, {key, 4}}), BoxwellError) << key.toString();
  }
  EXPECT_EQ(box.keys(), (std::vector<Key>{"kept"}));
  EXPECT_EQ(fileSize(box.path()), before);
  // The limits themselves are accepted.
  box.put(int64_t{4294967295}, "max");
  box.put(std::string(255, 'k'), "longest");
  EXPECT_EQ(box.length(), 3u);
}

TEST_F(BoxTest, BatchesWithoutChangesDoNotWrite) {
  auto& box = store.openBox("quiet");
  box.put("a", 1);
  // Baseline write count after the first put.
  int writes = ops.writeCalls;
  // Deleting absent keys and empty batches must not touch the file.
  box.deleteKey("absent");
  box.deleteAll({});
  box.deleteAll({"x", "y"});
  box.putAll({});
  EXPECT_EQ(ops.writeCalls, writes);
  box.putAll({{"b", 2}, {"c", 3}, {"d", 4}});
  box.deleteAll({"b", "absent", "c"});
  // A three-key put and a three-key delete, one of them absent, each cost a single write.
  EXPECT_EQ(ops.writeCalls, writes + 2);  // one write per batch
  EXPECT_EQ(box.keys(), (std::vector<Key>{"a", "d"}));
}

TEST_F(BoxTest, FailedWriteRollsBackAndIsCutFromTheFile) {
  {
    auto& box = store.openBox("memos");
    box.put("a", "old");
    uint64_t good = fileSize(box.path());
    // First no bytes reach the file before the disk-full error, then 5 torn bytes do.
    for (size_t partial : {size_t{0}, size_t{5}}) {
      ops.failWrites(1, partial);
      try {
        box.putAll({{"a", "new"}, {"b", "added"}});
        FAIL() << "write did not fail";
      } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOSPC);
      }
      // The in-memory state is rolled back to before the batch.
      EXPECT_EQ(box.get("a"), Value("old"));
      EXPECT_FALSE(box.containsKey("b"));
      EXPECT_EQ(box.get("b", "default"), Value("default"));
      // The torn bytes are cut away, leaving the file at its last good size.
      EXPECT_EQ(fileSize(box.path()), good) << "partial " << partial;
    }
    // When even the cut fails, the next write cuts first.
    ops.failWrites(1, 7);
    ops.failTruncates(1);
    EXPECT_THROW(box.put("c", "lost"), std::system_error);
    // The failed cut leaves the 7 torn bytes in place.
    EXPECT_EQ(fileSize(box.path()), good + 7);
    // This put first cuts the file back, so a reopen sees only "a" and "d".
    box.put("d", "kept");
    box.close();
  }
  Boxwell again;
  again.init(dir.path() + "/nested/home");
  auto& box = again.openBox("memos");
  EXPECT_EQ(box.keys(), (std::vector<Key>{"a", "d"}));
  EXPECT_EQ(box.get("a"), Value("old"));
}

TEST_F(BoxTest, UnwritableValueRollsBack) {
  struct Unknown : Record {};
  auto& box = store.openBox("values");
  box.put("a", 1);
  Value unwritable;
  // A record type that no adapter writes makes serialisation fail; the old value stays.
  unwritable.variant() = std::shared_ptr<Record>(std::make_shared<Unknown>());
  EXPECT_THROW(box.put("a", unwritable), BoxwellError);
  EXPECT_EQ(box.get("a"), Value(1));
}

TEST_F(BoxTest, ClearEmptiesFileAndRestartsTheCounter) {
  auto& box = store.openBox("cache");
  for (int i = 0; i < 5; ++i) box.add(i);
  // clear returns the number of entries removed and truncates the file to zero bytes.
  EXPECT_EQ(box.clear(), 5u);
  EXPECT_EQ(fileSize(box.path()), 0u);
  EXPECT_EQ(box.length(), 0u);
  // The add counter restarts at 0 after clear.
  EXPECT_EQ(box.add("again"), 0);
}

TEST_F(BoxTest, CompactionKeepsLiveFramesInOrderAndNothingElse) {
  // The bytes the live entries would take if each were written once; the file matches this only
  // when nothing stale remains.
  auto liveFrameBytes = [&](BoxBase& box) {
    uint64_t sum = 0;
    BinaryWriter writer(store);
    for (const Key& key : box.keys()) sum += writer.writeFrame(Frame::put(key, *box.getValue(key)));
    return sum;
  };
  std::vector<Key> expectedOrder;
  {
    auto& box = store.openBox("memos");
    for (int i = 0; i < 100; ++i) box.put(i, "v" + std::to_string(i));
    for (int i = 0; i < 60; ++i) box.put(i, "w" + std::to_string(i));
    EXPECT_EQ(box.deletedEntries(), 60u);  // 60 superseded: not yet
    EXPECT_GT(fileSize(box.path()), liveFrameBytes(box));
    box.deleteKey(99);  // the 61st: 61 > 60 and 61 / 99 > 0.15
    EXPECT_EQ(box.deletedEntries(), 0u);
    EXPECT_EQ(fileSize(box.path()), liveFrameBytes(box));
    // The live frames keep their old relative order: the untouched originals, then the rewrites.
    for (int i = 60; i < 99; ++i) expectedOrder.emplace_back(i);
    for (int i = 0; i < 60; ++i) expectedOrder.emplace_back(i);
    EXPECT_EQ(keysInFile(box.path(), store), expectedOrder);
    // No compaction file is left beside the box.
    EXPECT_FALSE(ops.exists(file("memos.boxwellc")));
    EXPECT_GE(ops.syncDataCalls, 1);  // the compaction file reached the device before the rename
    EXPECT_GE(ops.syncDirectoryCalls, 1);
    box.put("after", "appended");  // lands at the compacted file's end
    expectedOrder.push_back("after");
    EXPECT_EQ(keysInFile(box.path(), store), expectedOrder);
    box.close();
  }
  Boxwell again;
  again.init(dir.path() + "/nested/home");
  auto& box = again.openBox("memos");
  // Keys 0 to 98 make 99 entries, plus "after", for 100 in all.
  EXPECT_EQ(box.length(), 100u);
  EXPECT_EQ(box.get(0), Value("w0"));
  EXPECT_EQ(box.get(98), Value("v98"));
  EXPECT_FALSE(box.containsKey(99));
  EXPECT_EQ(box.get("after"), Value("appended"));
}

TEST_F(BoxTest, AFailedCompactionLeavesNoFileFailsNoCommittedWriteAndRunsAgainLater) {
  struct Case {
    const char* what;
    // Each case arms one failure at a different stage of compaction: copying, syncing or renaming.
    std::function<void()> arm;
  } cases[] = {
      {"disk full while copying", [&] { ops.failWritesTo(".boxwellc", 1, 100); }},
      {"sync of the copy fails", [&] { ops.failSyncs(1); }},
      {"rename fails", [&] { ops.failRenames(1); }},
  };
  std::vector<std::string> logged;
  // Compaction failures are logged rather than thrown, so the test captures the log.
  DebugLog::setSink([&](const std::string& line) { logged.push_back(line); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    logged.clear();
    // Each case starts from a fresh file.
    store.deleteBoxFromDisk("memos");
    {
      auto& box = store.openBox("memos");
      for (int i = 0; i < 100; ++i) box.put(i, "v" + std::to_string(i));
      for (int i = 0; i < 60; ++i) box.put(i, "w" + std::to_string(i));  // 60 superseded
      c.arm();
      EXPECT_NO_THROW(box.put(60, "committed"));  // the 61st triggers the compaction
      EXPECT_EQ(box.get(60), Value("committed"));
      EXPECT_FALSE(ops.exists(file("memos.boxwellc")));
      // Exactly one log line per failed compaction.
      ASSERT_EQ(logged.size(), 1u);
      EXPECT_NE(logged[0].find("[Boxwell] compaction of " + file("memos.boxwell") + " failed: "),
                std::string::npos)
          << logged[0];
      // The failed compaction leaves the deleted count unchanged.
      EXPECT_EQ(box.deletedEntries(), 61u);
      box.put("next", "written");  // the box goes on, without copying the file at every write
      EXPECT_EQ(logged.size(), 1u);
      // Once as many entries more are superseded, the compaction runs and succeeds.
      for (int i = 0; i < 61; ++i) box.put(70 + i % 20, "x" + std::to_string(i));
      EXPECT_EQ(box.deletedEntries(), 0u);
      // After a successful compaction the file holds exactly one frame per live key.
      EXPECT_EQ(keysInFile(box.path(), store).size(), box.length());
      box.close();
    }
    Boxwell again;
    again.init(dir.path() + "/nested/home");
    auto& box = again.openBox("memos");
    EXPECT_EQ(box.get(60), Value("committed"));
    EXPECT_EQ(box.get(0), Value("w0"));
    EXPECT_EQ(box.get("next"), Value("written"));
    box.close();
  }
  // Removes the sink, which refers to a local vector, before the test ends.
  DebugLog::setSink(nullptr);
}

TEST_F(BoxTest, AnExplicitCompactionThatFailsThrowsAndLeavesTheBoxAsItWas) {
  auto& box = store.openBox("memos");
  // Nine superseded entries, far below the automatic threshold.
  for (int i = 0; i < 10; ++i) box.put("k", i);
  auto before = test::readBytes(box.path());
  ops.failWritesTo(".boxwellc", 1, 3);
  EXPECT_THROW(box.compact(), std::system_error);
  EXPECT_FALSE(ops.exists(file("memos.boxwellc")));
  // A failed explicit compaction throws and leaves the box file byte for byte as it was.
  EXPECT_EQ(test::readBytes(box.path()), before);
  box.compact();  // nothing stuck
  EXPECT_EQ(box.deletedEntries(), 0u);
  // Only the latest frame of "k" remains.
  EXPECT_EQ(keysInFile(box.path(), store), std::vector<Key>{"k"});
  EXPECT_EQ(box.get("k"), Value(9));
}

TEST_F(BoxTest, ConcurrentOpensShareOneOpening) {
  std::vector<BoxBase*> seen(8, nullptr);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  // Eight threads open the same box at once; every thread must get the same object.
  for (size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      try {
        seen[t] = &store.openBox<Note>("memos");
      } catch (...) {
        ++failures;  // a second opening would fail on the lock this box holds
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  for (BoxBase* box : seen) EXPECT_EQ(box, seen[0]);
}

TEST_F(BoxTest, WritesFromSeveralThreadsAllReachTheFile) {
  {
    auto& box = store.openBox("shared");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        // Each thread writes its own key range: 4 × 200 = 800 distinct keys.
        for (int i = 0; i < 200; ++i) box.put(t * 1000 + i, i);
      });
    }
    for (auto& t : threads) t.join();
    box.close();
  }
  Boxwell again;
  again.init(dir.path() + "/nested/home");
  EXPECT_EQ(again.openBox("shared").length(), 800u);
}

TEST_F(BoxTest, StoredObjectsSaveThemselvesAndUnbindWhenTheyLeave) {
  auto& memos = store.openBox<Note>("memos");
  auto note = std::make_shared<Note>("first");
  // An object that has never been put has no box to save to.
  EXPECT_EQ(errorText([&] { note->save(); }), "This object is currently not in a box.");
  memos.put("n1", note);
  note->text = "changed";
  // save rewrites the object under the key it was stored with.
  note->save();
  EXPECT_EQ(note->key(), std::optional<Key>("n1"));
  // One instance cannot be bound to two keys or to two boxes, and the failed put stores nothing.
  EXPECT_EQ(errorText([&] { memos.put("n2", note); }),
            "The same instance of an BoxwellObject cannot be stored with two different keys "
            "(\"n1\" and \"n2\").");
  EXPECT_FALSE(memos.containsKey("n2"));
  auto& other = store.openBox<Note>("archive");
  EXPECT_EQ(errorText([&] { other.put("n1", note); }),
            "The same instance of an BoxwellObject cannot be stored in two different boxes.");

  // Putting another object under "n1" unbinds the old instance.
  memos.put("n1", std::make_shared<Note>("replacement"));
  EXPECT_FALSE(note->isInBox());
  EXPECT_EQ(errorText([&] { note->save(); }), "This object is currently not in a box.");
  auto current = memos.get("n1");
  // deleteFromBox removes the key and unbinds the object.
  current->deleteFromBox();
  EXPECT_FALSE(memos.containsKey("n1"));
  EXPECT_FALSE(current->isInBox());

  // An unbound instance can be stored again under a new key.
  memos.put("n3", note);
  memos.close();
  // Once the box is closed, save fails even though the object is still bound.
  EXPECT_EQ(errorText([&] { note->save(); }), "Box has already been closed.");
  Boxwell again;
  again.init(dir.path() + "/nested/home");
  again.registerAdapter(std::make_shared<test::NoteAdapter>());
  auto& reopened = again.openBox<Note>("memos");
  EXPECT_EQ(reopened.keys(), (std::vector<Key>{"n3"}));
  // The reopened box still holds the "changed" text saved earlier.
  EXPECT_EQ(reopened.get("n3")->text, "changed");
}

TEST_F(BoxTest, ObjectListsResolveTheirKeysAndDropObjectsThatLeft) {
  auto& memos = store.openBox<Note>("memos");
  for (const char* k : {"a", "b", "c"}) memos.put(k, std::make_shared<Note>(k));
  // Keys missing from the box are dropped, duplicates resolve to the same object, and the box name
  // matches case-insensitively.
  BoxwellList list("Memos", {"c", "gone", "a", "c"}, store);
  ASSERT_EQ(list.length(), 3u);
  EXPECT_EQ(std::static_pointer_cast<Note>(list[0])->text, "c");
  EXPECT_EQ(std::static_pointer_cast<Note>(list[1])->text, "a");
  EXPECT_EQ(list[0], list[2]);
  EXPECT_EQ(list.keysToWrite(), (std::vector<Key>{"c", "a", "c"}));

  // Deleting "c" from the box drops both of its list entries.
  memos.deleteKey("c");
  EXPECT_EQ(list.keysToWrite(), (std::vector<Key>{"a"}));
  list.add(memos.get("b"));
  EXPECT_EQ(list.keysToWrite(), (std::vector<Key>{"a", "b"}));
  // Only objects already stored in the list's box can be added.
  EXPECT_EQ(errorText([&] { list.add(std::make_shared<Note>("loose")); }),
            "BoxwellObjects needs to be in the box \"Memos\".");
  list.setLength(1);
  EXPECT_EQ(list.keysToWrite(), (std::vector<Key>{"a"}));

  // A list over a box that is not open fails as soon as it is used.
  BoxwellList closedBox("notes", {"a"}, store);
  EXPECT_EQ(errorText([&] { closedBox.length(); }),
            "To use this list, you have to open the box \"notes\" first.");
}

TEST_F(BoxTest, ObjectListsRoundTripThroughTheFile) {
  {
    auto& memos = store.openBox<Note>("memos");
    memos.put("a", std::make_shared<Note>("A"));
    memos.put("b", std::make_shared<Note>("B"));
    auto& lists = store.openBox("lists");
    // The list is stored as a value in another box and written as its target box and keys.
    lists.put("pair", Value(std::shared_ptr<ObjectList>(
                          std::make_shared<BoxwellList>("memos", std::vector<Key>{"b", "a"}, store))));
    store.openBox<Note>("memos").close();
    lists.close();
  }
  Boxwell again;
  again.init(dir.path() + "/nested/home");
  again.registerAdapter(std::make_shared<test::NoteAdapter>());
  auto& lists = again.openBox("lists");
  // The list reads back before its target box is open; whereType resolves it once "memos" is open,
  // in stored order B, A.
  auto list = std::dynamic_pointer_cast<BoxwellList>(lists.get("pair").asObjectList());
  ASSERT_TRUE(list);
  again.openBox<Note>("memos");
  auto notes = list->whereType<Note>();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0]->text, "B");
  EXPECT_EQ(notes[1]->text, "A");
}

TEST_F(BoxTest, BoxNamesThatCouldLeaveTheFolderAreRefused) {
  // Path separators, "..", and the empty name are all refused, and no file is created outside the
  // folder.
  for (const char* name : {"../escape", "a/b", "..", ""}) {
    EXPECT_THROW(store.openBox(name), BoxwellError) << name;
  }
  EXPECT_FALSE(ops.exists(dir.path() + "/nested/escape.boxwell"));
}

TEST_F(BoxTest, DeleteBoxFromDiskRemovesItsFiles) {
  auto& box = store.openBox("linkCache");
  box.put("u", "v");
  // Deleting an open box closes it and removes its data, lock and compaction files.
  store.deleteBoxFromDisk("linkCache");
  EXPECT_FALSE(store.isBoxOpen("linkcache"));
  for (const char* name : {"linkcache.boxwell", "linkcache.lock", "linkcache.boxwellc"}) {
    EXPECT_FALSE(ops.exists(file(name))) << name;
  }
  // Reopening afterwards starts with an empty box.
  EXPECT_EQ(store.openBox("linkCache").length(), 0u);
}

TEST(BoxwellDocumentsTest, InitInDocumentsUsesTheDocumentsFolder) {
  TempDir dir;
  // HOME and XDG_DOCUMENTS_DIR are saved so they can be restored at the end.
  std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
  std::string oldXdg = getenv("XDG_DOCUMENTS_DIR") ? getenv("XDG_DOCUMENTS_DIR") : "";
  setenv("HOME", dir.path().c_str(), 1);
  unsetenv("XDG_DOCUMENTS_DIR");
  Boxwell store;
  // Without XDG_DOCUMENTS_DIR the folder is HOME/Documents; once it is set, that path is used
  // instead.
  EXPECT_EQ(store.initInDocuments(), dir.path() + "/Documents");
  setenv("XDG_DOCUMENTS_DIR", (dir.path() + "/Docs").c_str(), 1);
  EXPECT_EQ(store.initInDocuments(), dir.path() + "/Docs");
  store.openBox("settings");
  // Checked through FileOps::system because this store was initialised without the faulty ops.
  EXPECT_TRUE(FileOps::system().exists(dir.path() + "/Docs/settings.boxwell"));
  setenv("HOME", oldHome.c_str(), 1);
  if (oldXdg.empty()) {
    unsetenv("XDG_DOCUMENTS_DIR");
  } else {
    setenv("XDG_DOCUMENTS_DIR", oldXdg.c_str(), 1);
  }
}

}  // namespace
}  // namespace boxwell
