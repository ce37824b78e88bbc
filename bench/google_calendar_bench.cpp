// The calendar pull's store side and the storing of a series' copies.
//
// Goals: a pull of 1,000 events against 10,000 stored memos takes under 1 s besides the network;
// storing the copies of a six-month daily series takes under 50 ms (one batch). References
// measured in the same run: getAllMemos over the same store (the pull reads it once) and writing
// the same number of memos one put at a time versus one batch.
#include <QCoreApplication>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>
#include <chrono>
#include <cstdio>
#include <vector>

#include "boxwell/box/boxwell.h"
#include "core/base/clock.h"
#include "core/google/google_calendar_service.h"
#include "core/google/recurrence_service.h"
#include "core/store/boxwell_service.h"
#include "support/memory_secure_store.h"

namespace {

using Steady = std::chrono::steady_clock;

double msSince(Steady::time_point t0) { return std::chrono::duration<double, std::milli>(Steady::now() - t0).count(); }

QString utc(const DateTime& t) { return t.toUtc().toQDateTime().toString(Qt::ISODate); }

void fresh(const QString& folder) {
  BoxwellService::resetForTest();
  MemorySecureStore::install();
  BoxwellService::initInFolder(folder);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const DateTime now = Clock::now();
  const DateTime today = DateTime::local(now.year(), now.month(), now.day());

  // --- Pull: 9,000 plain memos, 1,000 memos of events, 1,000 listed events (half of them edited). ---
  double pullMs = 1e18, allMs = 1e18;
  CalendarSyncResult last;
  for (int run = 0; run < 3; ++run) {
    QTemporaryDir dir;
    fresh(dir.path());
    std::vector<std::pair<boxwell::Key, MemoPtr>> batch;
    QList<QJsonObject> events;
    for (int i = 0; i < 10000; ++i) {
      const DateTime start = DateTime::local(today.year(), today.month(), today.day() + i % 170, 9 + i % 10);
      const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
      MemoPtr m = Memo::create(id, QStringLiteral("memo %1").arg(i), DateTime::local(start.year(), start.month(), start.day()),
                               start, now.addSeconds(-86400));
      if (i < 1000) {
        const QString eventId = QStringLiteral("event%1").arg(i, 6, 10, QLatin1Char('0'));
        m->calendarEventId = eventId;
        m->originId = eventId;
        m->eventEndTime = start.addSeconds(3600);
        m->content = QStringLiteral("event %1").arg(i);
        const bool edited = i % 2 == 0;
        events.push_back(QJsonObject{
            {"id", eventId},
            {"summary", edited ? QStringLiteral("event %1 (edited)").arg(i) : QStringLiteral("event %1").arg(i)},
            {"start", QJsonObject{{"dateTime", utc(start)}}},
            {"end", QJsonObject{{"dateTime", utc(start.addSeconds(3600))}}},
            {"updated", utc(edited ? now : now.addSeconds(-2 * 86400))}});
      }
      batch.emplace_back(id.toStdString(), m);
    }
    BoxwellService::getMemoBox().putAll(batch);

    auto t0 = Steady::now();
    const auto all = BoxwellService::getAllMemos();
    allMs = std::min(allMs, msSince(t0));
    if (all.size() != 10000) return 1;

    t0 = Steady::now();
    last = GoogleCalendarService::applyEvents(events, now);
    pullMs = std::min(pullMs, msSince(t0));
    BoxwellService::resetForTest();
  }
  std::printf("pull of 1000 events against 10000 memos: %.1f ms (goal < 1000 ms); added %d updated %d removed %d\n",
              pullMs, last.added, last.updated, last.removed);
  std::printf("  reference getAllMemos of the same store: %.1f ms; ratio %.1f\n", allMs, pullMs / allMs);

  // --- A six-month daily series: the copies in one batch, against one put per copy. ---
  double seriesMs = 1e18, onePerPutMs = 1e18;
  int copies = 0;
  for (int run = 0; run < 5; ++run) {
    QTemporaryDir dir;
    fresh(dir.path());
    MemoPtr first = Memo::create("first", "Standup", today, today.addSeconds(9 * 3600), now,
                                 {.calendarEventId = "series1", .recurrenceGroupId = "first", .recurrenceRule = "RRULE:FREQ=DAILY"});
    first->eventEndTime = today.addSeconds(9 * 3600 + 1800);
    auto t0 = Steady::now();
    copies = RecurrenceService::generateRecurringMemos(first, "RRULE:FREQ=DAILY").result().size();
    seriesMs = std::min(seriesMs, msSince(t0));
    BoxwellService::resetForTest();

    QTemporaryDir dir2;
    fresh(dir2.path());
    t0 = Steady::now();
    for (int i = 0; i < copies; ++i) {
      BoxwellService::addMemo(Memo::create(QStringLiteral("copy-%1").arg(i), "Standup", today, today, now));
    }
    onePerPutMs = std::min(onePerPutMs, msSince(t0));
    BoxwellService::resetForTest();
  }
  std::printf("six-month daily series: %d copies stored in %.2f ms (goal < 50 ms)\n", copies, seriesMs);
  std::printf("  reference: the same number of memos one put each: %.2f ms; ratio %.2f\n", onePerPutMs,
              seriesMs / onePerPutMs);
  BoxwellService::resetForTest();
  return 0;
}
