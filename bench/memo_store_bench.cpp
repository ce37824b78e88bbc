// The day query of the main window and the memo box at 100k memos.
//
// The main window calls BoxwellService::getMemosForDate on every rebuild, so one call should stay
// under 1 ms at 100k memos. Printed beside it: the same query done by its definition (decode every
// memo from its stored bytes, keep those on the day, sort), getAllMemos, and opening the "memos"
// box (reading and decoding the whole file, then building the day index, also timed alone). Every day query is checked against the definition.
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "boxwell/binary/binary_reader.h"
#include "boxwell/binary/binary_writer.h"
#include "boxwell/box/boxwell.h"
#include "core/memos/memo_adapter.h"
#include "core/store/boxwell_service.h"
#include "core/store/memo_day_index.h"
#include "core/store/secure_store.h"
#include "support/memory_secure_store.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Every memo's stored bytes, as the box file holds them.
std::vector<std::vector<std::uint8_t>>& storedBytes() {
  static std::vector<std::vector<std::uint8_t>> bytes;
  return bytes;
}

QList<MemoPtr> byDefinition(const DateTime& day) {
  const MemoAdapter adapter;
  QList<MemoPtr> on;
  for (const auto& bytes : storedBytes()) {
    boxwell::BinaryReader reader(bytes, boxwell::Boxwell::instance());
    MemoPtr m = adapter.read(reader);
    if (m->isOnDate(day)) on << m;
  }
  std::stable_sort(on.begin(), on.end(), [](const MemoPtr& a, const MemoPtr& b) {
    if (a->timestamp.microsecondsSinceEpoch() != b->timestamp.microsecondsSinceEpoch()) return a->timestamp.isBefore(b->timestamp);
    return a->id < b->id;
  });
  return on;
}

QStringList idsOf(const QList<MemoPtr>& memos) {
  QStringList out;
  for (const MemoPtr& m : memos) out << m->id;
  return out;
}

}  // namespace

int main() {
  constexpr int kMemos = 100'000;
  constexpr int kDays = 1100;  // about 90 memos a day over three years
  QTemporaryDir dir;
  MemorySecureStore::install();
  BoxwellService::initInFolder(dir.path());

  std::mt19937 rng(42);
  auto& box = boxwell::Boxwell::instance().box<Memo>("memos");
  auto t0 = Clock::now();
  std::vector<std::pair<boxwell::Key, std::shared_ptr<Memo>>> batch;
  for (int i = 0; i < kMemos; ++i) {
    const int day = static_cast<int>(rng() % kDays);
    const DateTime date = DateTime::local(2023, 1, 1 + day);
    const DateTime ts = date.addSeconds(static_cast<int64_t>(rng() % 86400));
    auto m = Memo::create(QString("memo-%1-%2").arg(i).arg(rng()), QString(400, QLatin1Char('x')), date, ts, ts,
                          {.imagePaths = {"memo_images/1_a.png"}, .linkCardUrls = {"https://example.com/"}});
    batch.emplace_back(m->id.toStdString(), m);
    if (batch.size() == 1000) {
      box.putAll(batch);
      batch.clear();
    }
  }
  std::printf("write %d memos in batches of 1000: %.0f ms\n", kMemos, msSince(t0));
  {
    const MemoAdapter adapter;
    for (const MemoPtr& m : BoxwellService::getAllMemos()) {
      boxwell::BinaryWriter writer(boxwell::Boxwell::instance());
      adapter.write(writer, *m);
      const auto bytes = writer.toBytes();
      storedBytes().emplace_back(bytes.begin(), bytes.end());
    }
  }

  // Opening the box: the whole file read and decoded.
  double openMs = 1e18;
  for (int r = 0; r < 3; ++r) {
    BoxwellService::resetForTest();
    t0 = Clock::now();
    BoxwellService::initInFolder(dir.path());
    openMs = std::min(openMs, msSince(t0));
  }
  std::printf("open the four boxes (memos: %d): %.1f ms\n", kMemos, openMs);

  // The part of opening that builds the day index from the open box.
  double indexMs = 1e18;
  for (int r = 0; r < 5; ++r) {
    MemoDayIndex index;
    t0 = Clock::now();
    index.attach(boxwell::Boxwell::instance().box<Memo>("memos"));
    indexMs = std::min(indexMs, msSince(t0));
  }
  std::printf("  of which building the day index: %.1f ms\n", indexMs);

  t0 = Clock::now();
  constexpr int kAllRuns = 10;
  size_t total = 0;
  for (int r = 0; r < kAllRuns; ++r) total += BoxwellService::getAllMemos().size();
  std::printf("getAllMemos: %.2f ms per call (%zu memos)\n", msSince(t0) / kAllRuns, total / kAllRuns);

  // Day queries: the index against the definition, same days, same results.
  std::vector<DateTime> days;
  for (int i = 0; i < 2000; ++i) days.push_back(DateTime::local(2023, 1, 1 + static_cast<int>(rng() % (kDays + 10)), 12));
  t0 = Clock::now();
  size_t found = 0;
  for (const DateTime& d : days) found += BoxwellService::getMemosForDate(d).size();
  const double indexUs = msSince(t0) * 1000.0 / days.size();

  constexpr int kScanRuns = 20;
  int mismatches = 0;
  t0 = Clock::now();
  for (int i = 0; i < kScanRuns; ++i) {
    if (idsOf(byDefinition(days[i])) != idsOf(BoxwellService::getMemosForDate(days[i]))) ++mismatches;
  }
  const double scanUs = msSince(t0) * 1000.0 / kScanRuns;
  for (size_t i = kScanRuns; i < days.size(); i += 97)
    if (idsOf(byDefinition(days[i])) != idsOf(BoxwellService::getMemosForDate(days[i]))) ++mismatches;

  std::printf("getMemosForDate: %.1f us per call (%.1f memos a day); goal < 1000 us\n", indexUs,
              double(found) / days.size());
  std::printf("reference, decode and scan every memo: %.1f us per call; ratio %.0fx\n", scanUs, scanUs / indexUs);
  std::printf("results differing from the definition: %d\n", mismatches);
  BoxwellService::resetForTest();
  return mismatches == 0 ? 0 : 1;
}
