// test-main: core
#include "ui/day_list/memo_deletion.h"

#include <QCoreApplication>
#include <QPromise>
#include <gtest/gtest.h>

#include "support/future_wait.h"
#include "core/base/futures.h"

namespace {

// A distinct exception type, so the test can check that the store's own error is what the deletion
// future ends with.
struct StoreFailure : std::runtime_error {
  StoreFailure() : std::runtime_error("disk full") {}
};

// Records every operation in call order; the Google result and a failing step are set per case.
struct Recorder {
  // Each operation appends "name id" (or "mesh?"), so the list shows exactly which steps ran and
  // in what order.
  QStringList calls;
  bool meshConnected = false;
  std::optional<bool> googleResult = true;  // nullopt: the Google call fails with an error
  QString failStep;                         // a store step that throws

  // Builds an Ops whose callbacks all log into calls. The store steps come from step(), which logs
  // and then throws StoreFailure when its name matches failStep.
  MemoDeletion::Ops ops() {
    MemoDeletion::Ops o;
    auto step = [this](const char* name) {
      return [this, name](const QString& id) {
        calls << QStringLiteral("%1 %2").arg(QString::fromLatin1(name), id);
        if (failStep == QString::fromLatin1(name)) throw StoreFailure();
      };
    };
    // A nullopt result fails the future immediately. Otherwise the result arrives through a queued
    // call, so the future finishes only once the event loop turns.
    o.deleteCalendarEvent = [this](const QString& id) {
      calls << QStringLiteral("google %1").arg(id);
      if (!googleResult) return Futures::failedWith<bool>(std::runtime_error("network"));
      // Completes later, as a network call does.
      auto promise = std::make_shared<QPromise<bool>>();
      promise->start();
      QMetaObject::invokeMethod(QCoreApplication::instance(), [promise, r = *googleResult] {
        promise->addResult(r);
        promise->finish();
      }, Qt::QueuedConnection);
      return promise->future();
    };
    o.addCalendarTombstone = step("calendarTombstone");
    o.addTombstone = step("tombstone");
    o.deleteMemo = step("delete");
    // Logging the mesh check shows that it happens after the local delete.
    o.meshConnected = [this] {
      calls << QStringLiteral("mesh?");
      return meshConnected;
    };
    o.recordDeletion = step("recordDeletion");
    // The recurring operations succeed at once and only log, so only the choice of operation is
    // under test.
    o.deleteThisOnly = [this](const MemoPtr& m) {
      calls << QStringLiteral("thisOnly %1").arg(m->id);
      return Futures::ready();
    };
    o.deleteFutureRecurring = [this](const MemoPtr& m) {
      calls << QStringLiteral("future %1").arg(m->id);
      return Futures::ready();
    };
    return o;
  }
};

// Memo "m" at 09:00 on 10 March; the optional tweak adjusts it before use.
MemoPtr memo(const std::function<void(Memo&)>& tweak = {}) {
  const DateTime t = DateTime::local(2025, 3, 10, 9);
  MemoPtr m = Memo::create(QStringLiteral("m"), QStringLiteral("x"), t, t, t);
  if (tweak) tweak(*m);
  return m;
}

// A calendar event id makes deletion go through Google before any store step.
auto withEvent = [](Memo& m) { m.calendarEventId = QStringLiteral("ev"); };

// Fails the test if the future is not finished within 5000 ms. result() also rethrows an exception
// stored in the future.
template <typename T>
T finish(QFuture<T> f) {
  EXPECT_TRUE(waitForFuture(f, 5000));
  return f.result();
}

// The order is: Google (only for an event memo), calendar tombstone, tombstone, delete, mesh
// check, and recordDeletion only when the mesh is up. When Google reports false or errors, the
// memo is still deleted locally and calendarEventNotDeleted is set.
TEST(MemoDeletion, StepsRunInOrder) {
  struct Case {
    const char* what;
    std::function<void(Memo&)> tweak;
    bool mesh;
    std::optional<bool> google;
    QStringList calls;
    bool calendarNotDeleted;
  };
  const Case cases[] = {
      {"plain memo offline: no sync notice", {}, false, true,
       {"tombstone m", "delete m", "mesh?"}, false},
      {"plain memo with the mesh up", {}, true, true,
       {"tombstone m", "delete m", "mesh?", "recordDeletion m"}, false},
      {"event memo: Google first, then its calendar tombstone", withEvent, false, true,
       {"google ev", "calendarTombstone ev", "tombstone m", "delete m", "mesh?"}, false},
      {"event memo while Google fails: still deleted locally, and reported", withEvent, false, false,
       {"google ev", "calendarTombstone ev", "tombstone m", "delete m", "mesh?"}, true},
      {"event memo when the Google call errors", withEvent, true, std::nullopt,
       {"google ev", "calendarTombstone ev", "tombstone m", "delete m", "mesh?", "recordDeletion m"}, true},
  };
  for (const Case& c : cases) {
    Recorder r;
    r.meshConnected = c.mesh;
    r.googleResult = c.google;
    const MemoDeletion::Result result = finish(MemoDeletion::deleteMemo(memo(c.tweak), r.ops()));
    EXPECT_EQ(r.calls, c.calls) << c.what;
    EXPECT_EQ(result.calendarEventNotDeleted, c.calendarNotDeleted) << c.what;
  }
}

// Google succeeds by default here, so each case isolates one failing store step: the steps after
// it never run, and the future ends with that StoreFailure.
TEST(MemoDeletion, AStoreFailureEndsTheDeletionAtThatStep) {
  struct Case {
    const char* step;
    QStringList calls;
  };
  const Case cases[] = {
      {"calendarTombstone", {"google ev", "calendarTombstone ev"}},
      {"tombstone", {"google ev", "calendarTombstone ev", "tombstone m"}},
      {"delete", {"google ev", "calendarTombstone ev", "tombstone m", "delete m"}},
  };
  for (const Case& c : cases) {
    Recorder r;
    r.failStep = QString::fromLatin1(c.step);
    QFuture<MemoDeletion::Result> f = MemoDeletion::deleteMemo(memo(withEvent), r.ops());
    ASSERT_TRUE(waitForFuture(f, 5000));
    // waitForFinished rethrows the exception stored in the finished future.
    EXPECT_THROW(f.waitForFinished(), StoreFailure) << c.step;
    EXPECT_EQ(r.calls, c.calls) << c.step;
  }
}

// thisEventOnly deletes a linked Google event and writes its calendar tombstone before the local
// call, reporting a Google failure in the result. thisAndFutureEvents makes only the local call,
// even when the memo has an event.
TEST(MemoDeletion, RecurringChoices) {
  auto inSeries = [](Memo& m) { m.recurrenceGroupId = QStringLiteral("g"); };
  auto eventInSeries = [](Memo& m) {
    m.recurrenceGroupId = QStringLiteral("g");
    m.calendarEventId = QStringLiteral("ev");
  };
  using C = MemoDeletion::RecurringChoice;
  struct Case {
    const char* what;
    std::function<void(Memo&)> tweak;
    C choice;
    bool google;
    QStringList calls;
    bool calendarNotDeleted;
  };
  const Case cases[] = {
      {"this only, no event", inSeries, C::thisEventOnly, true, {"thisOnly m"}, false},
      {"this only, with its event", eventInSeries, C::thisEventOnly, true,
       {"google ev", "calendarTombstone ev", "thisOnly m"}, false},
      {"this only, Google fails", eventInSeries, C::thisEventOnly, false,
       {"google ev", "calendarTombstone ev", "thisOnly m"}, true},
      {"this and future: local only", eventInSeries, C::thisAndFutureEvents, true, {"future m"}, false},
  };
  for (const Case& c : cases) {
    Recorder r;
    r.googleResult = c.google;
    const MemoDeletion::Result result = finish(MemoDeletion::deleteRecurring(memo(c.tweak), c.choice, r.ops()));
    EXPECT_EQ(r.calls, c.calls) << c.what;
    EXPECT_EQ(result.calendarEventNotDeleted, c.calendarNotDeleted) << c.what;
  }
}

}  // namespace
