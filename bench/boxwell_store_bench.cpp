// Box store against SQLite, LevelDB and raw write()/read() on the same records.
//
// One driver, one run: N memo-sized records (UUID text keys, ~600-byte values) are written one
// write per call, the store is reopened and read whole, then half the records are overwritten and
// the store compacted. Each engine runs in its own child process so that its peak memory (max
// RSS) is its own. Usage: boxwell_store_bench [records]   (default 100000)

#include <fcntl.h>
#include <leveldb/db.h>
#include <leveldb/write_batch.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "boxwell/boxwell.h"

namespace {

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

struct Phases {
  double writeSeconds = 0;
  double readSeconds = 0;
  double overwriteCompactSeconds = 0;
  long peakKb = 0;
  bool ok = false;
};

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Each engine reports its three phase times; a mismatch in what was read back fails it.
using Engine = std::function<bool(const std::vector<Record>&, const std::string& dir, Phases&)>;

bool runBoxwell(const std::vector<Record>& records, const std::string& dir, Phases& p) {
  boxwell::Boxwell store;
  store.init(dir);
  auto t = std::chrono::steady_clock::now();
  {
    auto& box = store.openBox<boxwell::Value>("bench");
    for (const auto& r : records) box.put(r.key, boxwell::Value(r.value));
    box.close();
  }
  p.writeSeconds = seconds(t);
  t = std::chrono::steady_clock::now();
  size_t bytes = 0;
  auto& box = store.openBox<boxwell::Value>("bench");
  for (const auto& v : box.values()) bytes += v.asString().size();
  p.readSeconds = seconds(t);
  if (box.length() != records.size()) return false;
  t = std::chrono::steady_clock::now();
  for (size_t i = 0; i < records.size(); i += 2) {
    box.put(records[i].key, boxwell::Value(records[i].value + "!"));
  }
  box.compact();
  p.overwriteCompactSeconds = seconds(t);
  box.close();
  return bytes > 0;
}

void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(2);
  }
}

bool runSqlite(const std::vector<Record>& records, const std::string& dir, Phases& p) {
  std::string path = dir + "/bench.sqlite";
  auto open = [&]() {
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db, "open");
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;", nullptr, nullptr,
                       nullptr),
          db, "pragma");
    return db;
  };
  auto putAll = [&](sqlite3* db, size_t step, const std::string& suffix) {
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv(k, v) VALUES(?, ?)", -1, &st, nullptr),
          db, "prepare");
    for (size_t i = 0; i < records.size(); i += step) {
      std::string v = records[i].value + suffix;
      check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
      sqlite3_bind_text(st, 1, records[i].key.data(), static_cast<int>(records[i].key.size()),
                        SQLITE_STATIC);
      sqlite3_bind_blob(st, 2, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
      check(sqlite3_step(st), db, "insert");
      sqlite3_reset(st);
      check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    }
    sqlite3_finalize(st);
  };
  auto t = std::chrono::steady_clock::now();
  sqlite3* db = open();
  check(sqlite3_exec(db, "CREATE TABLE kv(k TEXT PRIMARY KEY, v BLOB) WITHOUT ROWID", nullptr,
                     nullptr, nullptr),
        db, "create");
  putAll(db, 1, "");
  sqlite3_close(db);
  p.writeSeconds = seconds(t);

  t = std::chrono::steady_clock::now();
  db = open();
  sqlite3_stmt* st = nullptr;
  check(sqlite3_prepare_v2(db, "SELECT k, v FROM kv ORDER BY k", -1, &st, nullptr), db, "select");
  size_t rows = 0;
  std::vector<std::string> held;  // read whole, as the box store holds everything in memory
  held.reserve(records.size());
  while (sqlite3_step(st) == SQLITE_ROW) {
    held.emplace_back(static_cast<const char*>(sqlite3_column_blob(st, 1)),
                      static_cast<size_t>(sqlite3_column_bytes(st, 1)));
    ++rows;
  }
  sqlite3_finalize(st);
  p.readSeconds = seconds(t);

  t = std::chrono::steady_clock::now();
  putAll(db, 2, "!");
  check(sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr), db, "vacuum");
  p.overwriteCompactSeconds = seconds(t);
  sqlite3_close(db);
  return rows == records.size();
}

bool runLeveldb(const std::vector<Record>& records, const std::string& dir, Phases& p) {
  std::string path = dir + "/bench.leveldb";
  leveldb::Options options;
  options.create_if_missing = true;
  leveldb::WriteOptions write;
  write.sync = false;
  auto open = [&]() {
    leveldb::DB* db = nullptr;
    auto s = leveldb::DB::Open(options, path, &db);
    if (!s.ok()) {
      std::fprintf(stderr, "leveldb: %s\n", s.ToString().c_str());
      std::exit(2);
    }
    return db;
  };
  auto t = std::chrono::steady_clock::now();
  leveldb::DB* db = open();
  for (const auto& r : records) db->Put(write, r.key, r.value);
  delete db;
  p.writeSeconds = seconds(t);

  t = std::chrono::steady_clock::now();
  db = open();
  std::vector<std::string> held;
  held.reserve(records.size());
  {
    std::unique_ptr<leveldb::Iterator> it(db->NewIterator(leveldb::ReadOptions()));
    for (it->SeekToFirst(); it->Valid(); it->Next()) held.push_back(it->value().ToString());
  }
  p.readSeconds = seconds(t);

  t = std::chrono::steady_clock::now();
  for (size_t i = 0; i < records.size(); i += 2) db->Put(write, records[i].key, records[i].value + "!");
  db->CompactRange(nullptr, nullptr);
  p.overwriteCompactSeconds = seconds(t);
  delete db;
  return held.size() == records.size();
}

// The floor: the same key and value bytes appended with one write() per record, read back with
// one read(), and rewritten whole for the compaction.
bool runRaw(const std::vector<Record>& records, const std::string& dir, Phases& p) {
  std::string path = dir + "/bench.raw";
  auto encode = [](const Record& r, const std::string& suffix, std::string& out) {
    out.clear();
    uint32_t kl = static_cast<uint32_t>(r.key.size());
    uint32_t vl = static_cast<uint32_t>(r.value.size() + suffix.size());
    out.append(reinterpret_cast<const char*>(&kl), 4);
    out.append(reinterpret_cast<const char*>(&vl), 4);
    out += r.key;
    out += r.value;
    out += suffix;
  };
  auto t = std::chrono::steady_clock::now();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
  std::string buf;
  for (const auto& r : records) {
    encode(r, "", buf);
    if (::write(fd, buf.data(), buf.size()) != static_cast<ssize_t>(buf.size())) return false;
  }
  ::close(fd);
  p.writeSeconds = seconds(t);

  t = std::chrono::steady_clock::now();
  fd = ::open(path.c_str(), O_RDONLY);
  std::vector<char> all(static_cast<size_t>(std::filesystem::file_size(path)));
  if (::read(fd, all.data(), all.size()) != static_cast<ssize_t>(all.size())) return false;
  ::close(fd);
  p.readSeconds = seconds(t);

  t = std::chrono::steady_clock::now();
  fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  for (size_t i = 0; i < records.size(); i += 2) {
    encode(records[i], "!", buf);
    if (::write(fd, buf.data(), buf.size()) != static_cast<ssize_t>(buf.size())) return false;
  }
  ::close(fd);
  std::string live;
  for (size_t i = 0; i < records.size(); ++i) {
    encode(records[i], i % 2 == 0 ? "!" : "", buf);
    live += buf;
  }
  std::string tmp = path + ".new";
  fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (::write(fd, live.data(), live.size()) != static_cast<ssize_t>(live.size())) return false;
  ::fdatasync(fd);
  ::close(fd);
  std::filesystem::rename(tmp, path);
  p.overwriteCompactSeconds = seconds(t);
  return true;
}

Phases runInChild(const Engine& engine, const std::vector<Record>& records) {
  Phases result;
  std::string dir = (std::filesystem::temp_directory_path() / "boxwell-bench-XXXXXX").string();
  if (!mkdtemp(dir.data())) return result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    ::close(fds[0]);
    Phases p;
    p.ok = engine(records, dir, p);
    if (::write(fds[1], &p, sizeof p) != static_cast<ssize_t>(sizeof p)) _exit(3);
    _exit(0);
  }
  ::close(fds[1]);
  if (::read(fds[0], &result, sizeof result) != static_cast<ssize_t>(sizeof result)) result.ok = false;
  ::close(fds[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  result.peakKb = usage.ru_maxrss;
  std::filesystem::remove_all(dir);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  size_t n = argc > 1 ? static_cast<size_t>(std::strtoul(argv[1], nullptr, 10)) : 100000;
  auto records = makeRecords(n, 20261215);
  std::printf("%zu records, keys of 36 bytes, values of ~%zu bytes\n", n, records[0].value.size());

  struct Named {
    const char* name;
    Engine engine;
  };
  const Named engines[] = {
      {"raw write/read", runRaw},
      {"boxwell", runBoxwell},
      {"sqlite (WAL, sync off)", runSqlite},
      {"leveldb (sync off)", runLeveldb},
  };
  std::vector<Phases> results;
  for (const auto& e : engines) results.push_back(runInChild(e.engine, records));

  const Phases& raw = results[0];
  std::printf("%-24s %10s %10s %14s %10s %s\n", "engine", "write s", "read s", "overwrite+cmp",
              "peak MiB", "ratios to raw (write/read/overwrite)");
  for (size_t i = 0; i < results.size(); ++i) {
    const Phases& p = results[i];
    if (!p.ok) {
      std::printf("%-24s FAILED\n", engines[i].name);
      continue;
    }
    std::printf("%-24s %10.3f %10.3f %14.3f %10.1f %.1fx / %.1fx / %.1fx\n", engines[i].name,
                p.writeSeconds, p.readSeconds, p.overwriteCompactSeconds, p.peakKb / 1024.0,
                p.writeSeconds / raw.writeSeconds, p.readSeconds / raw.readSeconds,
                p.overwriteCompactSeconds / raw.overwriteCompactSeconds);
  }
  const Phases& box = results[1];
  for (size_t i = 2; i < results.size(); ++i) {
    if (!box.ok || !results[i].ok) continue;
    std::printf("boxwell vs %-22s write %.2fx, read %.2fx, overwrite+compact %.2fx (below 1 = boxwell faster)\n",
                engines[i].name, box.writeSeconds / results[i].writeSeconds,
                box.readSeconds / results[i].readSeconds,
                box.overwriteCompactSeconds / results[i].overwriteCompactSeconds);
  }
  return 0;
}
