#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

// Runs asynchronous operations one at a time, in the order they were scheduled, on the thread of
// the application object (the UI thread). An operation is a body that receives a handle; it may
// wait for futures through `await` and ends with `ok` or `fail`, which lets the next one run. An
// exception thrown by the body or by one of its steps ends the operation with that exception.
//
//   SerialQueue queue;
//   QFuture<bool> f = queue.schedule<bool>([](auto op) {
//     op->await(readSomething(), [op](QFuture<QString> r) { op->ok(r.result() == "x"); });
//   });
class SerialQueue {
 public:
  using Done = std::function<void()>;

  // The UI-thread object that continuations of the queue (and its users) run on.
  static QObject* uiContext() {
    static QPointer<QObject> ctx;
    if (!ctx) {
      ctx = new QObject();
      if (QCoreApplication::instance()) ctx->moveToThread(QCoreApplication::instance()->thread());
    }
    return ctx;
  }

  // Runs fn(f) on the UI thread once `f` is finished; a cancelled future is handed on as a failed
  // one, so that nothing waits forever.
  template <typename T, typename F>
  static void whenFinished(QFuture<T> f, F fn) {
    f.then(uiContext(), [fn](QFuture<T> r) mutable { fn(r); }).onCanceled(uiContext(), [fn]() mutable {
      QPromise<T> failed;
      failed.start();
      failed.setException(std::make_exception_ptr(std::runtime_error("cancelled")));
      failed.finish();
      fn(failed.future());
    });
  }

  // The handle of one running operation.
  template <typename R>
  class Operation : public std::enable_shared_from_this<Operation<R>> {
   public:
    Operation(std::shared_ptr<QPromise<R>> promise, Done done) : promise_(std::move(promise)), done_(std::move(done)) {}

    template <typename V>
    void ok(V&& value) {
      if (finished_) return;
      finished_ = true;
      promise_->addResult(std::forward<V>(value));
      promise_->finish();
      done_();
    }

    void ok() {
      if (finished_) return;
      finished_ = true;
      promise_->finish();
      done_();
    }

    void fail(std::exception_ptr e) {
      if (finished_) return;
      finished_ = true;
      promise_->setException(e);
      promise_->finish();
      done_();
    }

    // Runs fn, ending the operation with what it throws.
    template <typename F>
    void step(F&& fn) {
      try {
        fn();
      } catch (...) {
        fail(std::current_exception());
      }
    }

    // Waits for `f` on the UI thread, then runs fn(f) as a step.
    template <typename T, typename F>
    void await(QFuture<T> f, F fn) {
      auto self = this->shared_from_this();
      whenFinished(std::move(f), [self, fn](QFuture<T> r) mutable { self->step([&] { fn(r); }); });
    }

   private:
    std::shared_ptr<QPromise<R>> promise_;
    Done done_;
    bool finished_ = false;
  };

  template <typename R>
  using OperationPtr = std::shared_ptr<Operation<R>>;

  // Queues `body(op)`; it starts from the event loop once every earlier operation has finished,
  // so that the caller can attach its continuations first.
  template <typename R, typename Body>
  QFuture<R> schedule(Body body) {
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    const unsigned generation = generation_;
    queue_.push_back([this, generation, body = std::move(body), promise](Done done) mutable {
      auto op = std::make_shared<Operation<R>>(promise, [this, generation, done = std::move(done)] {
        // An operation that outlived a clear() must not release the queue of later ones.
        if (generation == generation_) done();
      });
      op->step([&] { body(op); });
    });
    QMetaObject::invokeMethod(uiContext(), [this] { runNext(); }, Qt::QueuedConnection);
    return future;
  }

  // Forgets every waiting operation and the running one (tests).
  void clear() {
    queue_.clear();
    running_ = false;
    ++generation_;
  }

 private:
  void runNext() {
    if (running_ || queue_.empty()) return;
    running_ = true;
    auto job = std::move(queue_.front());
    queue_.pop_front();
    job([this] {
      running_ = false;
      runNext();
    });
  }

  std::deque<std::function<void(Done)>> queue_;
  bool running_ = false;
  unsigned generation_ = 0;
};
