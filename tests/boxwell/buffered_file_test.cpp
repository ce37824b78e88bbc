/*
 * Tests for the io and backend layers: BufferedFileReader over a RandomAccessFile,
 * BufferedFileWriter batching writes through a FaultyFileOps that counts calls, RandomAccessFile's
 * position after a failed write, the exclusive FileLock, and BoxName::normalize. Each test writes
 * its input into a fresh TempDir and compares results byte for byte with the counting() pattern,
 * so a byte at the wrong offset shows up as a mismatch.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <numeric>
#include <system_error>

#include "boxwell/io/buffered_file_reader.h"
#include "boxwell/io/buffered_file_writer.h"
#include "boxwell/io/file_lock.h"
#include "boxwell/io/random_access_file.h"
#include "boxwell/backend/box_name.h"
#include "boxwell/util/boxwell_error.h"
#include "boxwell/faulty_file_ops.h"
#include "boxwell/temp_dir.h"

namespace boxwell {
namespace {

using test::TempDir;

// Gives n bytes that differ from their neighbours, so a view that starts at the wrong offset
// cannot match; the cast keeps the low eight bits, e.g. i = 40 gives 283, stored as 27.
std::vector<uint8_t> counting(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
  return v;
}

TEST(BufferedFileReaderTest, StreamsGapsAndFramesAndGrowsOnlyForLargerRequests) {
  TempDir dir;
  auto bytes = counting(300);
  test::writeBytes(dir.file("f"), bytes);
  RandomAccessFile file(FileOps::system(), dir.file("f"), O_RDONLY);
  BufferedFileReader reader(file, 16);

  EXPECT_EQ(reader.loadBytes(10), 16u);  // fills the whole buffer
  // Skipping moves only within the 16 loaded bytes, so the file position becomes 5 without another
  // read.
  reader.skip(5);
  EXPECT_EQ(reader.filePosition(), 5u);
  auto view = reader.viewBytes(4);
  EXPECT_EQ(std::vector<uint8_t>(view.begin(), view.end()),
            std::vector<uint8_t>(bytes.begin() + 5, bytes.begin() + 9));
  // A request larger than the buffer grows it to exactly that size, keeping unread bytes.
  EXPECT_EQ(reader.loadBytes(40), 40u);
  EXPECT_EQ(reader.bufferSize(), 40u);
  view = reader.viewBytes(40);
  EXPECT_EQ(std::vector<uint8_t>(view.begin(), view.end()),
            std::vector<uint8_t>(bytes.begin() + 9, bytes.begin() + 49));
  // Each view advances the position: 5 + 4 = 9 after the first view, then 9 + 40 = 49.
  EXPECT_EQ(reader.filePosition(), 49u);
  // A smaller request does not shrink it; the end of the file gives a short count.
  EXPECT_EQ(reader.loadBytes(8), 40u);
  EXPECT_EQ(reader.bufferSize(), 40u);
  // Consumes the whole 40-byte buffer, so the position is now 89, leaving 300 - 89 = 211 bytes in
  // the file.
  reader.skip(40);
  EXPECT_EQ(reader.loadBytes(300), 300u - 89u);
  // Only 211 bytes are loaded, so skipping 300 throws instead of moving past them.
  EXPECT_THROW(reader.skip(300), std::out_of_range);
}

TEST(BufferedFileWriterTest, WritesInPiecesOfAtLeastTheThreshold) {
  TempDir dir;
  test::FaultyFileOps ops;
  RandomAccessFile file(ops, dir.file("f"), O_WRONLY | O_CREAT);
  BufferedFileWriter writer(file, 100);
  auto bytes = counting(250);
  writer.write({bytes.data(), 60});
  EXPECT_EQ(ops.writeCalls, 0);
  writer.write({bytes.data() + 60, 60});  // 120 >= 100: one write of all 120
  EXPECT_EQ(ops.writeCalls, 1);
  // The 130 bytes reach the threshold by themselves, so they also go out in one call with nothing
  // held back.
  writer.write({bytes.data() + 120, 130});
  EXPECT_EQ(ops.writeCalls, 2);
  // The buffer is already empty, so neither flush issues a write and the count stays at 2.
  writer.flush();
  writer.flush();
  EXPECT_EQ(ops.writeCalls, 2);
  file.close();
  EXPECT_EQ(test::readBytes(dir.file("f")), bytes);
}

TEST(RandomAccessFileTest, FailedWriteKeepsThePosition) {
  TempDir dir;
  test::FaultyFileOps ops;
  RandomAccessFile file(ops, dir.file("f"), O_WRONLY | O_CREAT);
  auto bytes = counting(10);
  file.write(bytes.data(), 10);
  // The next write stores 3 of its 10 bytes at offset 10 and then throws ENOSPC.
  ops.failWrites(1, 3);
  EXPECT_THROW(file.write(bytes.data(), 10), std::system_error);
  EXPECT_EQ(file.position(), 10u);
  EXPECT_EQ(file.length(), 13u);  // the partial bytes are there until someone cuts them
}

TEST(FileLockTest, SecondHolderFailsAtOnceAndLeavesTheFile) {
  TempDir dir;
  std::string path = dir.file("memos.lock");
  FileLock first = FileLock::acquire(FileOps::system(), path);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The lock file is created readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  try {
    FileLock::acquire(FileOps::system(), path);
    FAIL() << "second lock taken";
  } catch (const std::system_error& e) {
    // A held lock is reported at once with EWOULDBLOCK instead of waiting for it.
    EXPECT_EQ(e.code().value(), EWOULDBLOCK);
  }
  EXPECT_TRUE(FileOps::system().exists(path));
  first.releaseAndRemove(FileOps::system());
  EXPECT_FALSE(FileOps::system().exists(path));
  // Once the file is removed, the same path can be locked afresh.
  FileLock again = FileLock::acquire(FileOps::system(), path);
  EXPECT_TRUE(again.isHeld());
}

TEST(BoxNameTest, LowerCasesAndRefusesNamesThatCouldLeaveTheFolder) {
  EXPECT_EQ(BoxName::normalize("Memos"), "memos");
  EXPECT_EQ(BoxName::normalize("syncTombstones"), "synctombstones");
  // Valid UTF-8 bytes outside ASCII pass through unchanged.
  EXPECT_EQ(BoxName::normalize("caf\xC3\xA9.v2"), "caf\xC3\xA9.v2");
  const std::string refused[] = {
      "", ".", "..", "../memos", "a/b", "a\\b", std::string("a\0b", 3), "a\nb", "\x7f",
      "bad\xC3", "\xC2\x85", std::string(256, 'a'),
  };
  for (const auto& name : refused) {
    EXPECT_THROW(BoxName::normalize(name), BoxwellError) << name;
  }
  // 255 bytes is accepted, while the 256-byte entry in the refused list throws.
  EXPECT_NO_THROW(BoxName::normalize(std::string(255, 'a')));
}

}  // namespace
}  // namespace boxwell
