// Throughput of the frame codec for memo-sized records, measured against a bare CRC-32 and a
// memcpy of the same bytes in the same run, and the cost of the ordered index (insert and
// ordered iteration) against std::map. Prints figures; never fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "boxwell/binary/binary_reader.h"
#include "boxwell/binary/binary_writer.h"
#include "boxwell/box/keystore.h"
#include "boxwell/crypto/crc32.h"
#include "boxwell/object/boxwell_object.h"
#include "boxwell/registry/type_registry.h"

using namespace boxwell;
using Clock = std::chrono::steady_clock;

namespace {

// A record shaped like a memo: 24 numbered fields of texts, date-times and text lists.
struct BenchMemo : BoxwellObject {
  std::string id, content, calendarEventId, eventLocation, originId, mdFilePath;
  DateTime date, timestamp, createdAt;
  std::optional<DateTime> updatedAt;
  StringList imagePaths, videoPaths, audioPaths, encryptedSegments, securedMediaIndices, filePaths,
      linkCardUrls;
};

class BenchMemoAdapter : public TypeAdapter<BenchMemo> {
 public:
  int typeId() const override { return 0; }
  void write(BinaryWriter& w, const BenchMemo& m) const override {
    // Field count that read() takes back as its loop bound; it must equal the 24 field() calls
    // below, or decoding stops early or reads past the record.
    w.writeByte(24);
    int f = 0;
    // Numbers each field by post-increment, so ids 0 to 23 follow call order; moving a call
    // renumbers every later field, and read()'s case labels would then land on different members.
    auto field = [&](const auto& v) {
      w.writeByte(f++);
      w.write(v);
    };
    field(m.id);
    field(m.date);
    field(m.timestamp);
    field(m.content);
    field(m.createdAt);
    field(m.updatedAt);
    field(m.imagePaths);
    field(m.calendarEventId);
    // Empty optionals fill numbers 8, 15 to 17 and 21 to 23, so mdFilePath stays at 20 and
    // originId at 19.
    field(std::optional<DateTime>());
    field(m.videoPaths);
    field(m.audioPaths);
    field(m.encryptedSegments);
    field(m.eventLocation);
    field(m.securedMediaIndices);
    field(m.filePaths);
    field(std::optional<std::string>());
    field(std::optional<DateTime>());
    field(std::optional<std::string>());
    field(m.linkCardUrls);
    field(m.originId);
    field(m.mdFilePath);
    field(std::optional<std::string>());
    field(std::optional<std::string>());
    field(std::optional<std::string>());
  }
  std::shared_ptr<BenchMemo> read(BinaryReader& r) const override {
    auto m = std::make_shared<BenchMemo>();
    const int count = r.readByte();
    // Every field's value is parsed through r.read() even when its number has no case, so decode
    // time covers all 24 values though only 0 to 6 and 19 are kept.
    for (int i = 0; i < count; ++i) {
      const int field = r.readByte();
      Value v = r.read();
      switch (field) {
        case 0: m->id = v.asString(); break;
        case 1: m->date = v.asDateTime(); break;
        case 2: m->timestamp = v.asDateTime(); break;
        case 3: m->content = v.asString(); break;
        case 4: m->createdAt = v.asDateTime(); break;
        case 5: m->updatedAt = v.asOptionalDateTime(); break;
        case 6: m->imagePaths = v.asStringList(); break;
        case 19: m->originId = v.asString(); break;
        default: break;
      }
    }
    return m;
  }
};

std::shared_ptr<BenchMemo> makeMemo(int i) {
  auto m = std::make_shared<BenchMemo>();
  char id[40];
  // 8 hex digits, three fixed groups and 12 decimal digits make 36 characters, which fits in 40
  // with the terminator; for i = 26 this gives "0000001a-1b2c-4d5e-8f90-000000000026".
  std::snprintf(id, sizeof id, "%08x-1b2c-4d5e-8f90-%012d", i, i);
  m->id = id;
  m->originId = id;
  // About 390 bytes of content, which with the paths and URLs makes the record memo-sized.
  m->content = std::string(380, 'm') + " #tag " + std::to_string(i);
  // Records are spaced one minute apart: i = 2 adds 120000 ms to the base.
  m->date = DateTime{1735689600000LL + i * 60000LL, false};
  m->timestamp = m->date;
  m->createdAt = m->date;
  m->updatedAt = DateTime{m->date.millisecondsSinceEpoch + 5, false};
  m->imagePaths = {"memo_images/1735689600000_photo_of_the_day.jpg"};
  m->linkCardUrls = {"https://example.com/some/article/path"};
  m->mdFilePath = "md_files/" + std::to_string(i) + ".md";
  m->eventLocation = "Seoul";
  return m;
}

template <class F>
double secondsOf(F&& f, int repeat) {
  // Keeps the fastest of the repeats rather than the mean; the 1e30 start makes the first run
  // always replace it.
  double best = 1e30;
  for (int r = 0; r < repeat; ++r) {
    const auto start = Clock::now();
    f();
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    best = std::min(best, s);
  }
  return best;
}

// Each timed body stores its result here, so the compiler cannot drop the work as unused.
volatile std::uint64_t sink;

void codecBench() {
  TypeRegistry registry;
  registry.registerAdapter(std::make_shared<BenchMemoAdapter>());
  const int n = 20000;
  std::vector<FramePtr> frames;
  frames.reserve(n);
  // The memo is built twice per record: the key comes from one object and the frame holds the
  // other, both with the same id; all of this happens before any timing.
  for (int i = 0; i < n; ++i) frames.push_back(makePutFrame(makeMemo(i)->id, makeMemo(i)));

  std::vector<std::uint8_t> file;
  const double encodeSeconds = secondsOf(
      [&] {
        BinaryWriter writer(registry);
        for (const FramePtr& f : frames) writer.writeFrame(*f);
        auto bytes = writer.toBytes();
        // file keeps the bytes of the last repeat, and the decode, CRC and memcpy passes all use
        // that buffer.
        file.assign(bytes.begin(), bytes.end());
      },
      5);
  const double mb = static_cast<double>(file.size()) / 1e6;

  const double decodeSeconds = secondsOf(
      [&] {
        BinaryReader reader(file, registry);
        std::size_t count = 0;
        while (auto frame = reader.readFrame(static_cast<std::int64_t>(reader.usedBytes()))) ++count;
        sink = count;
      },
      5);
  const double crcSeconds = secondsOf([&] { sink = Crc32::compute(file); }, 5);
  std::vector<std::uint8_t> copy(file.size());
  const double memcpySeconds = secondsOf(
      [&] {
        std::memcpy(copy.data(), file.data(), file.size());
        sink = copy[copy.size() / 2];
      },
      5);

  std::printf("frames: %d memo-sized records, %.1f bytes each, %.2f MB in all\n", n,
              static_cast<double>(file.size()) / n, mb);
  std::printf("  encode   %8.1f MB/s\n", mb / encodeSeconds);
  std::printf("  decode   %8.1f MB/s\n", mb / decodeSeconds);
  std::printf("  crc-32   %8.1f MB/s (reference)\n", mb / crcSeconds);
  std::printf("  memcpy   %8.1f MB/s (reference)\n", mb / memcpySeconds);
  // Both ratios divide times over the same bytes, so they equal encode MB/s over the reference's
  // MB/s; 0.5 means encoding runs at half the CRC-32 rate.
  std::printf("  encode / crc-32 = %.3f, encode / memcpy = %.4f\n", crcSeconds / encodeSeconds,
              memcpySeconds / encodeSeconds);
  std::printf("  decode / crc-32 = %.3f, decode / memcpy = %.4f\n", crcSeconds / decodeSeconds,
              memcpySeconds / decodeSeconds);
}

void indexBench(int n) {
  std::vector<Key> keys;
  keys.reserve(static_cast<std::size_t>(n));
  std::mt19937 rng(42);
  for (int i = 0; i < n; ++i) {
    char id[40];
    // A fixed seed gives random but repeatable hex prefixes, so inserts arrive in scattered key
    // order; the trailing i keeps every key distinct.
    std::snprintf(id, sizeof id, "%08x-1b2c-4d5e-8f90-%012d", static_cast<unsigned>(rng()), i);
    keys.emplace_back(std::string(id));
  }
  std::vector<FramePtr> frames;
  // The frames are built once and shared by the keystore and std::map runs, so both index the same
  // keys.
  for (const Key& k : keys) frames.push_back(makePutFrame(k, 1));

  double insertSeconds = 0;
  double iterateSeconds = 0;
  {
    insertSeconds = secondsOf(
        [&] {
          // A fresh store in each repeat means every insert run starts empty; its teardown falls
          // inside the timing, as the map's does at 240.
          Keystore store(nullptr, nullptr);
          for (const FramePtr& f : frames) store.insert(f, false);
          sink = store.length();
        },
        3);
    // Iteration uses a second store filled outside the timer, so only the walk is measured.
    Keystore store(nullptr, nullptr);
    for (const FramePtr& f : frames) store.insert(f, false);
    iterateSeconds = secondsOf(
        [&] {
          std::size_t total = 0;
          // Adding key lengths makes each visit touch its frame, matching the map loop at 250.
          for (const FramePtr& f : store.frames()) total += f->key.asText().size();
          sink = total;
        },
        5);
  }
  double mapInsert = secondsOf(
      [&] {
        std::map<Key, FramePtr, KeyLess> map;
        for (const FramePtr& f : frames) map.emplace(f->key, f);
        sink = map.size();
      },
      3);
  std::map<Key, FramePtr, KeyLess> map;
  for (const FramePtr& f : frames) map.emplace(f->key, f);
  double mapIterate = secondsOf(
      [&] {
        std::size_t total = 0;
        for (const auto& [k, f] : map) total += f->key.asText().size();
        sink = total;
      },
      5);
  std::printf("index: %d text keys\n", n);
  // ns/key is seconds times 1e9 over n: 0.002 s for 10000 keys is 200 ns/key; a ratio above 1
  // means slower than std::map.
  std::printf("  insert   %8.1f ns/key  (std::map %6.1f ns/key, ratio %.2f)\n", insertSeconds * 1e9 / n,
              mapInsert * 1e9 / n, insertSeconds / mapInsert);
  std::printf("  iterate  %8.1f ns/key  (std::map %6.1f ns/key, ratio %.2f)\n",
              iterateSeconds * 1e9 / n, mapIterate * 1e9 / n, iterateSeconds / mapIterate);
}

}  // namespace

int main() {
  codecBench();
  // Running 10000 and then 100000 keys shows how insert and iteration costs per key change as the
  // index grows tenfold.
  indexBench(10000);
  indexBench(100000);
  return 0;
}
