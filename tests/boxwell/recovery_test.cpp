/*
 * Checks what opening a damaged or half-compacted box file does. The fixture writes a box with
 * five puts and records where each frame starts by reading the frames back. The main test damages
 * copies of those bytes in many ways and expects the opening to print one recovery notice, keep
 * the good frames, move exactly the damaged byte runs into a side file named after the clock
 * value, leave the other bytes in the box file, and reopen cleanly after a further write. Other
 * tests cover a disk that fails during that copy, undecodable frames with valid checksums,
 * interrupted compaction, and a second opener stopped by the lock.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <system_error>

#include "boxwell/binary/binary_reader.h"
#include "boxwell/boxwell.h"
#include "boxwell/crypto/crc32.h"
#include "boxwell/faulty_file_ops.h"
#include "boxwell/temp_dir.h"

namespace boxwell {
namespace {

using test::TempDir;
using Bytes = std::vector<uint8_t>;

// The keys in the order the fixture writes them, which is also their sorted order.
const std::vector<Key> kAll = {"a", "b", "c", "d", "e"};

// Counts overlapping matches too, since each search restarts one byte past the last hit.
int countOf(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// Names of files in the folder that contain .corrupt-, which is where recovered damage ends up.
std::vector<std::string> sideFiles(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.find(".corrupt-") != std::string::npos) out.push_back(name);
  }
  return out;
}

// One fixture: box "memos" with five frames a to e, one put each.
class RecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Boxwell store;
    store.init(dir.path());
    auto& box = store.openBox("memos");
    // Each value is memo plus the key, so contents can be checked from the key alone after
    // recovery.
    for (const Key& key : kAll) box.put(key, "memo " + std::string(key.asText()));
    box.close();
    original = test::readBytes(boxFile());
    TypeRegistry registry;
    BinaryReader reader(original, registry);
    // Reads the frames one after another and records where each starts; a false readFrame would
    // mean the freshly written file is not whole.
    while (reader.usedBytes() < original.size()) {
      offsets.push_back(reader.usedBytes());
      ASSERT_TRUE(reader.readFrame(0));
    }
    ASSERT_EQ(offsets.size(), 5u);
  }
  std::string boxFile() const { return dir.file("memos.boxwell"); }

  TempDir dir;
  Bytes original;
  std::vector<size_t> offsets;
};

// Writes v as four bytes, lowest first, at offset at; used below for frame length fields and for
// the checksum.
void putU32(Bytes& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST_F(RecoveryTest, DamagedBytesAreSteppedOverKeptAsideAndLeaveTheFile) {
  const size_t end = original.size();
  const Bytes garbage = {0xde, 0xad, 0xbe, 0xef, 0x07, 0x00, 0x00, 0x00, 0x13, 0x37, 0x42, 0x99, 0x01};
  // Start of frame i, or the end of the file when i is past the last frame.
  auto frameStart = [&](size_t i) { return i < offsets.size() ? offsets[i] : end; };
  // Returns a damage function that inserts the garbage bytes at offset at; at is captured by value
  // because the returned lambda outlives this call.
  auto insertAt = [&](size_t at) {
    return [&, at](Bytes& b) { b.insert(b.begin() + static_cast<long>(at), garbage.begin(), garbage.end()); };
  };
  // Returns a damage function that zeroes the half-open range from..to.
  auto zero = [](size_t from, size_t to) {
    return [from, to](Bytes& b) { std::fill(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to), 0); };
  };
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    std::vector<Key> kept;
    // The damaged runs, as offsets in the damaged file.
    std::vector<std::pair<size_t, size_t>> runs;
  } cases[] = {
      {"bit flip in the first frame", [&](Bytes& b) { b[offsets[0] + 6] ^= 0x10; }, {"b", "c", "d", "e"},
       {{0, offsets[1]}}},
      {"bit flip in a middle frame", [&](Bytes& b) { b[offsets[2] + 7] ^= 0x10; }, {"a", "b", "d", "e"},
       {{offsets[2], offsets[3]}}},
      {"bit flip in the last frame", [&](Bytes& b) { b[end - 2] ^= 0x01; }, {"a", "b", "c", "d"},
       {{offsets[4], end}}},
      {"zeroed run at the start", zero(0, 10), {"b", "c", "d", "e"}, {{0, offsets[1]}}},
      {"zeroed run across two middle frames", zero(offsets[2] - 3, offsets[2] + 3), {"a", "d", "e"},
       {{offsets[1], offsets[3]}}},
      {"zeroed run at the end", zero(end - 5, end), {"a", "b", "c", "d"}, {{offsets[4], end}}},
      {"garbage inserted at the start", insertAt(0), kAll, {{0, garbage.size()}}},
      {"garbage inserted in the middle", insertAt(offsets[2]), kAll, {{offsets[2], offsets[2] + garbage.size()}}},
      {"garbage after the last frame", insertAt(end), kAll, {{end, end + garbage.size()}}},
      {"one stray byte", [&](Bytes& b) { b.push_back(0x42); }, kAll, {{end, end + 1}}},
      {"cut inside the last frame", [&](Bytes& b) { b.resize(end - 3); }, {"a", "b", "c", "d"},
       {{offsets[4], end - 3}}},
      {"length field of 7", [&](Bytes& b) { putU32(b, offsets[4], 7); }, {"a", "b", "c", "d"}, {{offsets[4], end}}},
      {"length past the end",
       [&](Bytes& b) { putU32(b, offsets[4], static_cast<uint32_t>(end - offsets[4] + 1)); },
       {"a", "b", "c", "d"}, {{offsets[4], end}}},
      // A good frame alone between two damaged ones is not trusted as a new start.
      {"two damaged frames with one between",
       [&](Bytes& b) {
         // Frames 1 and 3 are damaged; frame 2 between them is good but is not taken as a restart
         // point, so a single run covers frames 1 to 3 and only a and e survive.
         b[offsets[1] + 6] ^= 0x04;
         b[offsets[3] + 6] ^= 0x04;
       },
       {"a", "e"}, {{offsets[1], frameStart(4)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Side files from the previous case are removed, so each case expects exactly one.
    for (const auto& side : sideFiles(dir.path())) std::filesystem::remove(dir.file(side));
    Bytes damaged = original;
    c.damage(damaged);
    test::writeBytes(boxFile(), damaged);
    Bytes aside;
    Bytes rest;
    size_t at = 0;
    // Splits the damaged file in order: bytes inside a run go to aside and the rest to rest; the
    // runs must be ascending and must not overlap.
    for (const auto& [from, to] : c.runs) {
      rest.insert(rest.end(), damaged.begin() + static_cast<long>(at), damaged.begin() + static_cast<long>(from));
      aside.insert(aside.end(), damaged.begin() + static_cast<long>(from), damaged.begin() + static_cast<long>(to));
      at = to;
    }
    rest.insert(rest.end(), damaged.begin() + static_cast<long>(at), damaged.end());

    Boxwell store;
    store.init(dir.path());
    // A fixed clock makes the side-file name predictable.
    store.setClock([] { return int64_t{1700000000123}; });
    ::testing::internal::CaptureStdout();
    auto& box = store.openBox("memos");
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(countOf(printed, "Recovering corrupted box.\n"), 1);

    // The surviving keys stay in key order, with the damaged ones missing.
    EXPECT_EQ(box.keys(), c.kept);
    for (const Key& key : c.kept) EXPECT_EQ(box.get(key), Value("memo " + std::string(key.asText())));
    // The damaged bytes are kept, byte for byte, beside the box, and only they left the file.
    const std::string side = "memos.boxwell.corrupt-1700000000123";
    ASSERT_EQ(sideFiles(dir.path()), std::vector<std::string>{side});
    EXPECT_EQ(test::readBytes(dir.file(side)), aside);
    EXPECT_EQ(test::readBytes(boxFile()), rest);
    ASSERT_TRUE(box.recovery());
    EXPECT_EQ(box.recovery()->sideFile, dir.file(side));
    // damagedBytes is the total size of all runs.
    EXPECT_EQ(box.recovery()->damagedBytes, aside.size());
    // The next batch goes to the end, and the box is whole at the next opening.
    box.put("f", "after");
    box.close();
    Boxwell again;
    again.init(dir.path());
    ::testing::internal::CaptureStdout();
    auto& reopened = again.openBox("memos");
    // The second opening prints nothing, since no recovery is needed.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(reopened.recovery());
    std::vector<Key> expected = c.kept;
    expected.push_back("f");
    EXPECT_EQ(reopened.keys(), expected);
    reopened.close();
  }
}

TEST_F(RecoveryTest, AnOpeningThatCannotKeepTheDamagedTailFailsAndLeavesNoPartialCopy) {
  Bytes damaged = original;
  // Damages the last frame, so recovery has to copy its bytes aside before cutting them from the
  // file.
  damaged[offsets[4] + 9] ^= 0x01;
  test::writeBytes(boxFile(), damaged);
  test::FaultyFileOps ops;
  Boxwell store;
  store.init(dir.path(), ops);
  ops.failWrites(1, 5);  // the disk fills up while the tail is copied aside
  ::testing::internal::CaptureStdout();
  // The failed write surfaces as a system_error, and the box stays closed.
  EXPECT_THROW(store.openBox("memos"), std::system_error);
  ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(store.isBoxOpen("memos"));
  EXPECT_TRUE(sideFiles(dir.path()).empty());
  EXPECT_EQ(test::readBytes(boxFile()), damaged);  // nothing cut without its copy
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(store.openBox("memos").length(), 4u);  // room again: the opening goes through
  ::testing::internal::GetCapturedStdout();
  // Now exactly one side file exists.
  EXPECT_EQ(sideFiles(dir.path()).size(), 1u);
}

TEST_F(RecoveryTest, AnIntactFileIsNeitherCutNorCopied) {
  Boxwell store;
  store.init(dir.path());
  ::testing::internal::CaptureStdout();
  auto& box = store.openBox("memos");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(box.keys(), kAll);
  EXPECT_TRUE(sideFiles(dir.path()).empty());
  EXPECT_EQ(test::readBytes(boxFile()), original);
}

// A frame with a good CRC whose body cannot be decoded.
Bytes sealedFrame(Bytes body) {
  // Four bytes kept for the length, then the body.
  Bytes frame(4);
  frame.insert(frame.end(), body.begin(), body.end());
  // The length counts itself, the body and the four checksum bytes still to come.
  putU32(frame, 0, static_cast<uint32_t>(frame.size() + 4));
  // The CRC covers the length and body and is appended last, so the checksum passes and only
  // decoding can fail.
  uint32_t crc = Crc32::compute(frame);
  frame.resize(frame.size() + 4);
  putU32(frame, frame.size() - 4, crc);
  return frame;
}

TEST_F(RecoveryTest, UndecodableFramesStopTheOpeningAndChangeNoFile) {
  struct Case {
    Bytes body;
    std::string error;
  } cases[] = {
      {{1, 1, 'x', 13}, "Cannot read, unknown typeId: 13. Did you forget to register an adapter?"},
      {{2, 0, 0, 0, 0, 0}, "Unsupported key type. Frame might be corrupted."},
  };
  for (const auto& c : cases) {
    Bytes bad = original;
    Bytes frame = sealedFrame(c.body);
    // Inserted before frame 3, so the bad frame sits between good frames.
    bad.insert(bad.begin() + static_cast<long>(offsets[3]), frame.begin(), frame.end());
    test::writeBytes(boxFile(), bad);
    Boxwell store;
    store.init(dir.path());
    for (int attempt = 0; attempt < 2; ++attempt) {  // the failed opening released the lock
      try {
        store.openBox("memos");
        ADD_FAILURE() << "opened";
      } catch (const BoxwellError& e) {
        // message() is compared, which is the text without the BoxwellError: prefix that what()
        // shows in the other tests.
        EXPECT_EQ(e.message(), c.error);
      }
      EXPECT_FALSE(store.isBoxOpen("memos"));
    }
    // A frame that fails to decode is not handled as damage: the file stays as it was and no side
    // file appears.
    EXPECT_EQ(test::readBytes(boxFile()), bad);
    EXPECT_TRUE(sideFiles(dir.path()).empty());
  }
}

TEST_F(RecoveryTest, InterruptedCompactionIsFinishedOrDiscarded) {
  const std::string compaction = dir.file("memos.boxwellc");
  // Box file and compaction file: the rename never happened, the box file wins silently.
  test::writeBytes(compaction, Bytes(original.begin(), original.begin() + static_cast<long>(offsets[1])));
  {
    Boxwell store;
    store.init(dir.path());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(store.openBox("memos").keys(), kAll);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // The leftover compaction file is deleted.
    EXPECT_FALSE(std::filesystem::exists(compaction));
  }
  // Only the compaction file: it is the finished new box file.
  std::filesystem::rename(boxFile(), compaction);
  {
    Boxwell store;
    store.init(dir.path());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(store.openBox("memos").keys(), kAll);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Restoring compacted file.\n");
    EXPECT_FALSE(std::filesystem::exists(compaction));
    // The compaction file is renamed into place unchanged.
    EXPECT_EQ(test::readBytes(boxFile()), original);
  }
  // Neither: an empty box with its lock file.
  std::filesystem::remove(boxFile());
  Boxwell store;
  // A trailing slash on the folder still gives the same box path.
  store.init(dir.path() + "/");
  auto& box = store.openBox("memos");
  EXPECT_EQ(box.length(), 0u);
  EXPECT_EQ(box.path(), boxFile());
  // Opening a box with no file creates its lock file.
  EXPECT_TRUE(std::filesystem::exists(dir.file("memos.lock")));
}

TEST_F(RecoveryTest, ASecondOpenerThatFailsToLockTouchesNothing) {
  Boxwell first;
  first.init(dir.path());
  // The first opener keeps the box open, and so holds the lock, for the rest of the test.
  first.openBox("memos").put("x", 1);
  // As if the first were compacting right now.
  test::writeBytes(dir.file("memos.boxwellc"), {1, 2, 3});
  Bytes boxBefore = test::readBytes(boxFile());
  // Inode number, or 0 when stat fails; the same inode afterwards shows the lock file was not
  // replaced.
  auto inodeOf = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
  };
  ino_t lockInode = inodeOf(dir.file("memos.lock"));
  ASSERT_NE(lockInode, ino_t{0});

  Boxwell second;
  second.init(dir.path());
  try {
    second.openBox("memos");
    FAIL() << "second opener got the box";
  } catch (const std::system_error& e) {
    // The lock attempt does not wait; it fails with EWOULDBLOCK.
    EXPECT_EQ(e.code().value(), EWOULDBLOCK);
  }
  // The compaction file is left alone because another opener holds the lock.
  EXPECT_EQ(test::readBytes(dir.file("memos.boxwellc")), (Bytes{1, 2, 3}));
  EXPECT_EQ(test::readBytes(boxFile()), boxBefore);
  EXPECT_EQ(inodeOf(dir.file("memos.lock")), lockInode);
  // The first opener still works after the second one failed.
  EXPECT_EQ(first.box("memos").get("x"), Value(1));
}

}  // namespace
}  // namespace boxwell
