// Real processes against one box: a writer killed with SIGKILL at random moments, and a second
// process that must not get (or touch) a box that is open.

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <random>
#include <system_error>

#include "boxwell/binary/binary_reader.h"
#include "boxwell/boxwell.h"
#include "boxwell/temp_dir.h"

namespace boxwell {
namespace {

using test::TempDir;
using Clock = std::chrono::steady_clock;

std::string payload(int64_t batch) {
  return std::string(static_cast<size_t>((batch * 37) % 700), static_cast<char>('a' + batch % 26));
}

// The child: writes batch after batch (a new int key and the "last" marker, one write each) and
// reports every batch number once its call has returned. Runs until it is killed.
[[noreturn]] void writeBatches(const std::string& folder, int64_t first, int reportFd) {
  try {
    Boxwell store;
    store.init(folder);
    auto& box = store.openBox("crash");
    for (int64_t i = first;; ++i) {
      box.putAll({{i, Value(payload(i))}, {"last", Value(i)}});
      if (::write(reportFd, &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(3);
    }
  } catch (...) {
    _exit(2);
  }
}

// Reads the reports that arrive before `until` (all that are left in the pipe with `drain`), checking
// that they come in order. Stops early once `stopAfter` reports have arrived in this call.
void collectReports(int fd, Clock::time_point until, int64_t& lastReported, bool drain,
                    int64_t stopAfter = INT64_MAX) {
  for (int64_t got = 0; got < stopAfter;) {
    int waitMs = 0;
    if (!drain) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return;
      waitMs = static_cast<int>(left);
    }
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, waitMs);
    if (ready <= 0) return;
    int64_t batch = 0;
    ssize_t n = ::read(fd, &batch, sizeof batch);
    if (n <= 0) return;
    ASSERT_EQ(n, static_cast<ssize_t>(sizeof batch));
    ASSERT_EQ(batch, lastReported + 1) << "reports out of order";
    lastReported = batch;
    ++got;
  }
}

// What the store promises: every batch whose call returned is in the file after a SIGKILL, in call
// order, and beyond them at most the one batch in flight. The test runs until enough writers were
// killed and enough batches reported; the time cap only bounds a machine that is very slow, and
// the figures reached are printed, never asserted against a rate.
TEST(CrashTest, EveryReportedBatchSurvivesSigkillInOrder) {
  TempDir dir;
  std::mt19937 rng(std::random_device{}());
  constexpr int kRounds = 12;
  constexpr int64_t kBatches = 200;
  int64_t lastReported = -1;
  int rounds = 0;
  const auto cap = Clock::now() + std::chrono::seconds(120);
  while ((rounds < kRounds || lastReported + 1 < kBatches) && Clock::now() < cap) {
    ++rounds;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      writeBatches(dir.path(), lastReported + 1, fds[1]);
    }
    ::close(fds[1]);
    // Wait for the writer's first returned batch however loaded the machine is, then let it run
    // for a random while, so that the kill lands anywhere in a write.
    collectReports(fds[0], Clock::now() + std::chrono::seconds(30), lastReported, false, 1);
    collectReports(fds[0], Clock::now() + std::chrono::milliseconds(rng() % 60), lastReported, false);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;
    collectReports(fds[0], {}, lastReported, true);  // reported before it died
    ::close(fds[0]);

    // Every reported batch is there, and beyond them at most the one in flight (whole or cut).
    Boxwell store;
    store.init(dir.path());
    testing::internal::CaptureStdout();  // a cut tail prints the recovery line
    auto& box = store.openBox("crash");
    testing::internal::GetCapturedStdout();
    std::vector<Key> keys = box.keys();
    ASSERT_FALSE(keys.empty() && lastReported >= 0);
    int64_t newest = -1;
    for (const Key& key : keys) {
      if (key.isInt()) newest = std::max(newest, key.asInt());
    }
    ASSERT_TRUE(newest == lastReported || newest == lastReported + 1)
        << "newest " << newest << ", reported " << lastReported;
    ASSERT_EQ(keys.size(), static_cast<size_t>(newest + 1) + (newest >= 0 ? 1 : 0));
    for (int64_t i = 0; i <= newest; ++i) {
      ASSERT_EQ(box.get(i), Value(payload(i))) << "batch " << i;
    }
    if (newest >= 0) {
      int64_t last = box.get("last").asInt();
      ASSERT_TRUE(last == newest || (last == newest - 1 && newest == lastReported + 1))
          << "last " << last << ", newest " << newest;
    }
    // Batches lie in the file in call order (compaction keeps the relative order).
    auto bytes = test::readBytes(box.path());
    BinaryReader reader(bytes, store);
    int64_t previous = -1;
    while (reader.usedBytes() < bytes.size()) {
      auto frame = reader.readFrame(0);
      ASSERT_TRUE(frame);
      if (frame->key.isInt()) {
        ASSERT_GT(frame->key.asInt(), previous);
        previous = frame->key.asInt();
      }
    }
    lastReported = newest;  // the next writer goes on after whatever survived
    box.close();
  }
  std::printf("%d writers killed, %lld batches survived\n", rounds, static_cast<long long>(lastReported + 1));
  // Every round waited for a returned batch, so each checked the promise on real data.
  EXPECT_GE(lastReported + 1, rounds);
}

TEST(CrashTest, ASecondProcessCannotOpenAnOpenBoxAndTouchesNoneOfItsFiles) {
  TempDir dir;
  Boxwell store;
  store.init(dir.path());
  auto& box = store.openBox("memos");
  box.put("kept", "yes");
  // As if this process were in the middle of a compaction.
  test::writeBytes(dir.file("memos.boxwellc"), {9, 9, 9});
  auto before = test::readBytes(box.path());
  struct stat lockBefore {};
  ASSERT_EQ(::stat(dir.file("memos.lock").c_str(), &lockBefore), 0);

  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int code = 1;
    try {
      Boxwell other;
      other.init(dir.path());
      other.openBox("memos");
    } catch (const std::system_error& e) {
      code = e.code().value() == EWOULDBLOCK ? 0 : 2;
    } catch (...) {
      code = 3;
    }
    _exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: opened, 2: another error, 3: not a file-system error";

  EXPECT_EQ(test::readBytes(dir.file("memos.boxwellc")), (std::vector<uint8_t>{9, 9, 9}));
  EXPECT_EQ(test::readBytes(box.path()), before);
  struct stat lockAfter {};
  ASSERT_EQ(::stat(dir.file("memos.lock").c_str(), &lockAfter), 0);
  EXPECT_EQ(lockAfter.st_ino, lockBefore.st_ino);
  box.put("still", "writable");
  EXPECT_EQ(box.length(), 2u);
}

}  // namespace
}  // namespace boxwell
