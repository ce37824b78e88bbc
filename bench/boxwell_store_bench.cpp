// Box store against LevelDB, SQLite and a raw floor, on the same records, in one run.
//
// N memo-sized records (UUID text keys, ~600-byte values). Phases, each in a child process of its
// own so that its time and memory are its own:
//   write            one put (one file write) per record into a new store
//   reopen+read      open the store again and read every value into memory (the box store
//                    reads them all when it opens and its read visits them in place; a second
//                    line also copies every value out, as values() does)
//   overwrite+compact  overwrite half of the records, then compact
// The raw floor writes the same key and value bytes with one write() per record, and for reading
// it reads the box file that the box store wrote with one read() and checks the CRC-32 of every
// frame with zlib's crc32: the least work any engine must do to read and check those bytes.
// A read phase is timed until the values are in memory; closing the store and freeing them
// afterwards is not counted, for any engine. Memory is the child's peak resident size minus what it had when the phase began (the parent's
// records are not counted), and is printed as a ratio to the box file's size. Every engine runs
// three times, the engines taking turns, and the medians are printed.
//
// The machine may be shared: compare the ratios, which are measured side by side in one run.
// Usage: boxwell_store_bench [records]   (default 100000)

#include <fcntl.h>
#include <leveldb/db.h>
#include <leveldb/write_batch.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "boxwell/boxwell.h"

namespace {

namespace fs = std::filesystem;

struct Record {
  std::string key;
  std::string value;
};

std::vector<Record> makeRecords(size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  const char* hex = "0123456789abcdef";
  std::vector<Record> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    std::string key(36, '-');
    for (size_t k = 0; k < 36; ++k) {
      if (k == 8 || k == 13 || k == 18 || k == 23) continue;
      key[k] = hex[rng() & 15];
    }
    key[14] = '4';
    std::string value;
    value.reserve(620);
    while (value.size() < 600) {
      value += "memo text ";
      value += std::to_string(rng() % 100000);
      value += ' ';
    }
    out.push_back({std::move(key), std::move(value)});
  }
  return out;
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Peak resident size since the last reset, and the reset (Linux: clear_refs 5).
long statusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line)) {
    if (line.compare(0, n, field) == 0) return std::strtol(line.c_str() + n + 1, nullptr, 10);
  }
  return 0;
}
void resetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

enum Phase { kWrite, kRead, kOverwrite, kPhases };

struct Measure {
  double seconds = 0;
  long ownPeakKb = 0;  // peak resident size beyond the phase's start
  bool ok = false;
};

// When a phase has what it was asked for (the data read into memory, the last write made), it
// marks the time; closing the store and freeing its memory afterwards is not counted, for any
// engine. Phases that do not mark are timed to their end.
std::chrono::steady_clock::time_point g_done;
void markDone() { g_done = std::chrono::steady_clock::now(); }

// One phase of one engine, in `dir`; true when what it read back matched.
using PhaseFn = std::function<bool(const std::vector<Record>&, const std::string& dir)>;

struct Engine {
  const char* name;
  std::array<PhaseFn, kPhases> phases;
  std::string (*storeFile)(const std::string& dir);  // what to measure the size of
};

// ---- box store ----

bool boxWrite(const std::vector<Record>& records, const std::string& dir) {
  boxwell::Boxwell store;
  store.init(dir);
  auto& box = store.openBox<boxwell::Value>("bench");
  for (const auto& r : records) box.put(r.key, boxwell::Value(r.value));
  box.close();
  return true;
}

// Opening a box reads every value into memory; the read visits them in place, as the app does.
bool boxRead(const std::vector<Record>& records, const std::string& dir) {
  boxwell::Boxwell store;
  store.init(dir);
  auto& box = store.openBox<boxwell::Value>("bench");
  size_t count = 0;
  size_t bytes = 0;
  box.forEachEntry([&](const boxwell::Key&, const boxwell::Value& v) {
    ++count;
    bytes += v.asString().size();
  });
  markDone();
  return count == records.size() && bytes > 0;
}

// The same, then every value copied out into a vector of the caller's (values()).
bool boxReadCopied(const std::vector<Record>& records, const std::string& dir) {
  boxwell::Boxwell store;
  store.init(dir);
  auto& box = store.openBox<boxwell::Value>("bench");
  const std::vector<boxwell::Value> values = box.values();
  size_t bytes = 0;
  for (const auto& v : values) bytes += v.asString().size();
  markDone();
  return values.size() == records.size() && bytes > 0;
}

bool boxOverwrite(const std::vector<Record>& records, const std::string& dir) {
  boxwell::Boxwell store;
  store.init(dir);
  auto& box = store.openBox<boxwell::Value>("bench");
  for (size_t i = 0; i < records.size(); i += 2) box.put(records[i].key, boxwell::Value(records[i].value + "!"));
  box.compact();
  box.close();
  return true;
}

std::string boxFile(const std::string& dir) { return dir + "/bench.boxwell"; }

// ---- raw floor ----

bool rawWrite(const std::vector<Record>& records, const std::string& dir) {
  int fd = ::open((dir + "/bench.raw").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
  std::string buf;
  for (const auto& r : records) {
    buf.clear();
    uint32_t kl = static_cast<uint32_t>(r.key.size());
    uint32_t vl = static_cast<uint32_t>(r.value.size());
    buf.append(reinterpret_cast<const char*>(&kl), 4);
    buf.append(reinterpret_cast<const char*>(&vl), 4);
    buf += r.key;
    buf += r.value;
    if (::write(fd, buf.data(), buf.size()) != static_cast<ssize_t>(buf.size())) return false;
  }
  ::close(fd);
  return true;
}

// The box file of the same run: one read(), then every frame's CRC-32 checked.
bool rawRead(const std::vector<Record>& records, const std::string& dir) {
  const std::string path = boxFile(dir);
  int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<unsigned char> all(static_cast<size_t>(fs::file_size(path)));
  if (::read(fd, all.data(), all.size()) != static_cast<ssize_t>(all.size())) return false;
  ::close(fd);
  size_t frames = 0;
  for (size_t p = 0; p + 8 <= all.size();) {
    uint32_t length = 0;
    std::memcpy(&length, all.data() + p, 4);
    uint32_t stored = 0;
    std::memcpy(&stored, all.data() + p + length - 4, 4);
    if (crc32(0, all.data() + p, length - 4) != stored) return false;
    p += length;
    ++frames;
  }
  markDone();
  return frames == records.size();
}

bool rawOverwrite(const std::vector<Record>& records, const std::string& dir) {
  const std::string path = dir + "/bench.raw";
  auto encode = [](const Record& r, const char* suffix, std::string& out) {
    uint32_t kl = static_cast<uint32_t>(r.key.size());
    uint32_t vl = static_cast<uint32_t>(r.value.size() + std::strlen(suffix));
    out.append(reinterpret_cast<const char*>(&kl), 4);
    out.append(reinterpret_cast<const char*>(&vl), 4);
    out += r.key;
    out += r.value;
    out += suffix;
  };
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  std::string buf;
  for (size_t i = 0; i < records.size(); i += 2) {
    buf.clear();
    encode(records[i], "!", buf);
    if (::write(fd, buf.data(), buf.size()) != static_cast<ssize_t>(buf.size())) return false;
  }
  ::close(fd);
  std::string live;
  for (size_t i = 0; i < records.size(); ++i) encode(records[i], i % 2 == 0 ? "!" : "", live);
  std::string tmp = path + ".new";
  fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (::write(fd, live.data(), live.size()) != static_cast<ssize_t>(live.size())) return false;
  ::fdatasync(fd);
  ::close(fd);
  fs::rename(tmp, path);
  return true;
}

// ---- SQLite ----

void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(2);
  }
}

sqlite3* sqliteOpen(const std::string& dir) {
  sqlite3* db = nullptr;
  check(sqlite3_open((dir + "/bench.sqlite").c_str(), &db), db, "open");
  check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr), db, "pragma");
  return db;
}

void sqlitePut(sqlite3* db, const std::vector<Record>& records, size_t step, const std::string& suffix) {
  sqlite3_stmt* st = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv(k, v) VALUES(?, ?)", -1, &st, nullptr), db, "prepare");
  for (size_t i = 0; i < records.size(); i += step) {
    std::string v = records[i].value + suffix;
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_bind_text(st, 1, records[i].key.data(), static_cast<int>(records[i].key.size()), SQLITE_STATIC);
    sqlite3_bind_blob(st, 2, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    check(sqlite3_step(st), db, "insert");
    sqlite3_reset(st);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  }
  sqlite3_finalize(st);
}

bool sqliteWrite(const std::vector<Record>& records, const std::string& dir) {
  sqlite3* db = sqliteOpen(dir);
  check(sqlite3_exec(db, "CREATE TABLE kv(k TEXT PRIMARY KEY, v BLOB) WITHOUT ROWID", nullptr, nullptr, nullptr), db,
        "create");
  sqlitePut(db, records, 1, "");
  sqlite3_close(db);
  return true;
}

bool sqliteRead(const std::vector<Record>& records, const std::string& dir) {
  sqlite3* db = sqliteOpen(dir);
  sqlite3_stmt* st = nullptr;
  check(sqlite3_prepare_v2(db, "SELECT k, v FROM kv ORDER BY k", -1, &st, nullptr), db, "select");
  std::vector<std::string> held;  // read whole, as the box store holds everything in memory
  held.reserve(records.size());
  while (sqlite3_step(st) == SQLITE_ROW) {
    held.emplace_back(static_cast<const char*>(sqlite3_column_blob(st, 1)), static_cast<size_t>(sqlite3_column_bytes(st, 1)));
  }
  markDone();
  sqlite3_finalize(st);
  sqlite3_close(db);
  return held.size() == records.size();
}

bool sqliteOverwrite(const std::vector<Record>& records, const std::string& dir) {
  sqlite3* db = sqliteOpen(dir);
  sqlitePut(db, records, 2, "!");
  check(sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr), db, "vacuum");
  sqlite3_close(db);
  return true;
}

std::string sqliteFile(const std::string& dir) { return dir + "/bench.sqlite"; }

// ---- LevelDB ----

leveldb::DB* leveldbOpen(const std::string& dir) {
  leveldb::Options options;
  options.create_if_missing = true;
  leveldb::DB* db = nullptr;
  auto s = leveldb::DB::Open(options, dir + "/bench.leveldb", &db);
  if (!s.ok()) {
    std::fprintf(stderr, "leveldb: %s\n", s.ToString().c_str());
    std::exit(2);
  }
  return db;
}

bool leveldbWrite(const std::vector<Record>& records, const std::string& dir) {
  leveldb::DB* db = leveldbOpen(dir);
  leveldb::WriteOptions write;
  write.sync = false;
  for (const auto& r : records) db->Put(write, r.key, r.value);
  delete db;
  return true;
}

bool leveldbRead(const std::vector<Record>& records, const std::string& dir) {
  leveldb::DB* db = leveldbOpen(dir);
  std::vector<std::string> held;
  held.reserve(records.size());
  {
    std::unique_ptr<leveldb::Iterator> it(db->NewIterator(leveldb::ReadOptions()));
    for (it->SeekToFirst(); it->Valid(); it->Next()) held.push_back(it->value().ToString());
  }
  markDone();
  delete db;
  return held.size() == records.size();
}

bool leveldbOverwrite(const std::vector<Record>& records, const std::string& dir) {
  leveldb::DB* db = leveldbOpen(dir);
  leveldb::WriteOptions write;
  for (size_t i = 0; i < records.size(); i += 2) db->Put(write, records[i].key, records[i].value + "!");
  db->CompactRange(nullptr, nullptr);
  delete db;
  return true;
}

std::string leveldbDir(const std::string& dir) { return dir + "/bench.leveldb"; }

uint64_t sizeOf(const std::string& path) {
  if (!fs::exists(path)) return 0;
  if (!fs::is_directory(path)) return fs::file_size(path);
  uint64_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(path)) {
    if (e.is_regular_file()) n += e.file_size();
  }
  return n;
}

Measure runInChild(const PhaseFn& phase, const std::vector<Record>& records, const std::string& dir) {
  Measure result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    ::close(fds[0]);
    resetPeak();
    const long startKb = statusKb("VmRSS:");
    Measure m;
    auto t = std::chrono::steady_clock::now();
    g_done = {};
    m.ok = phase(records, dir);
    m.seconds = g_done == std::chrono::steady_clock::time_point{} ? seconds(t)
                                                                  : std::chrono::duration<double>(g_done - t).count();
    m.ownPeakKb = statusKb("VmHWM:") - startKb;
    if (::write(fds[1], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) _exit(3);
    _exit(0);
  }
  ::close(fds[1]);
  if (::read(fds[0], &result, sizeof result) != static_cast<ssize_t>(sizeof result)) result.ok = false;
  ::close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return result;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const size_t n = argc > 1 ? static_cast<size_t>(std::strtoul(argv[1], nullptr, 10)) : 100000;
  constexpr int kRuns = 3;
  const auto records = makeRecords(n, 20261215);
  uint64_t payload = 0;
  for (const auto& r : records) payload += r.key.size() + r.value.size();
  std::printf("%zu records, keys of 36 bytes, values of ~%zu bytes (%.1f MiB of keys and values)\n", n,
              records[0].value.size(), payload / 1048576.0);

  // The box store runs first in each round: the raw floor reads the file it wrote.
  const Engine engines[] = {
      {"boxwell", {boxWrite, boxRead, boxOverwrite}, boxFile},
      {"raw floor", {rawWrite, rawRead, rawOverwrite}, boxFile},
      {"leveldb (sync off)", {leveldbWrite, leveldbRead, leveldbOverwrite}, leveldbDir},
      {"sqlite (WAL, sync off)", {sqliteWrite, sqliteRead, sqliteOverwrite}, sqliteFile},
  };
  constexpr size_t kEngines = std::size(engines);
  std::vector<double> secs[kEngines][kPhases];
  std::vector<double> peakKb[kEngines][kPhases];
  std::vector<double> fileBytes[kEngines];
  bool failed[kEngines] = {};
  std::vector<double> copiedSecs, copiedPeakKb;  // boxwell's read with every value copied out

  for (int run = 0; run < kRuns; ++run) {
    std::string dir = (fs::temp_directory_path() / "boxwell-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 2;
    for (size_t e = 0; e < kEngines; ++e) {
      for (int p = 0; p < kPhases; ++p) {
        const Measure m = runInChild(engines[e].phases[p], records, dir);
        if (!m.ok) failed[e] = true;
        secs[e][p].push_back(m.seconds);
        peakKb[e][p].push_back(static_cast<double>(m.ownPeakKb));
        if (p == kWrite) fileBytes[e].push_back(static_cast<double>(sizeOf(engines[e].storeFile(dir))));
        if (e == 0 && p == kRead) {
          const Measure copied = runInChild(boxReadCopied, records, dir);
          if (!copied.ok) failed[e] = true;
          copiedSecs.push_back(copied.seconds);
          copiedPeakKb.push_back(static_cast<double>(copied.ownPeakKb));
        }
      }
    }
    fs::remove_all(dir);
  }

  const double boxBytes = median(fileBytes[0]);
  std::printf("\nmedians of %d runs (seconds; peak = own peak resident size in the phase)\n", kRuns);
  std::printf("%-24s %9s %12s %18s %12s %10s\n", "engine", "write s", "reopen+read", "overwrite+compact",
              "read peak MiB", "store MiB");
  for (size_t e = 0; e < kEngines; ++e) {
    if (failed[e]) {
      std::printf("%-24s FAILED (read back did not match)\n", engines[e].name);
      continue;
    }
    std::printf("%-24s %9.3f %12.3f %18.3f %12.1f %10.1f\n", engines[e].name, median(secs[e][kWrite]),
                median(secs[e][kRead]), median(secs[e][kOverwrite]), median(peakKb[e][kRead]) / 1024.0,
                median(fileBytes[e]) / 1048576.0);
  }
  if (!failed[0]) {
    std::printf("%-24s %9s %12.3f %18s %12.1f\n", "boxwell, values copied", "", median(copiedSecs), "",
                median(copiedPeakKb) / 1024.0);
  }
  const double boxWriteS = median(secs[0][kWrite]);
  const double boxReadS = median(secs[0][kRead]);
  std::printf("\nratios (same run):\n");
  std::printf("  boxwell write / leveldb write:            %.2fx (goal: at most 1)\n", boxWriteS / median(secs[2][kWrite]));
  std::printf("  boxwell write / sqlite write:             %.2fx\n", boxWriteS / median(secs[3][kWrite]));
  std::printf("  boxwell reopen+read / raw read+CRC-32:    %.2fx (goal: at most 2)\n", boxReadS / median(secs[1][kRead]));
  std::printf("  boxwell reopen+read / leveldb reopen+read: %.2fx\n", boxReadS / median(secs[2][kRead]));
  std::printf("  the same with every value copied out:     %.2fx raw, %.2fx leveldb; peak %.2fx the file\n",
              median(copiedSecs) / median(secs[1][kRead]), median(copiedSecs) / median(secs[2][kRead]),
              median(copiedPeakKb) * 1024.0 / boxBytes);
  std::printf("  boxwell read peak / box file size:        %.2fx (goal: at most 3)\n",
              median(peakKb[0][kRead]) * 1024.0 / boxBytes);
  std::printf("  leveldb read peak / box file size:        %.2fx\n", median(peakKb[2][kRead]) * 1024.0 / boxBytes);
  std::printf("  box file / keys and values:               %.2fx; leveldb files %.2fx; sqlite file %.2fx\n",
              boxBytes / static_cast<double>(payload), median(fileBytes[2]) / static_cast<double>(payload),
              median(fileBytes[3]) / static_cast<double>(payload));
  std::printf("  boxwell overwrite+compact / leveldb:      %.2fx\n", median(secs[0][kOverwrite]) / median(secs[2][kOverwrite]));
  return 0;
}
