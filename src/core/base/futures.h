#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QTimer>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

// Small helpers for the asynchronous operations of the services (QFuture on the UI thread).
namespace Futures {

inline QFuture<void> ready() { return QtFuture::makeReadyFuture(); }

template <typename T>
QFuture<T> ready(T value) {
  return QtFuture::makeReadyFuture(std::move(value));
}

// A future that has already failed with `error`.
template <typename T = void>
QFuture<T> failed(std::exception_ptr error) {
  QPromise<T> promise;
  QFuture<T> future = promise.future();
  promise.start();
  promise.setException(error);
  promise.finish();
  return future;
}

template <typename T = void, typename E>
QFuture<T> failedWith(E error) {
  return failed<T>(std::make_exception_ptr(std::move(error)));
}

// Completes after `ms` milliseconds on the event loop of the calling thread.
inline QFuture<void> delay(int ms) {
  auto promise = std::make_shared<QPromise<void>>();
  QFuture<void> future = promise->future();
  promise->start();
  QTimer::singleShot(ms, [promise] { promise->finish(); });
  return future;
}

// The result of a finished `future`, or `fallback` when it failed, was cancelled or holds no
// result. For answers where an error means "no" (a dialog, a permission, an optional read).
template <typename T>
T resultOr(QFuture<T> future, T fallback) {
  try {
    future.waitForFinished();
  } catch (...) {
    return fallback;
  }
  if (future.resultCount() == 0) return fallback;
  return future.result();
}

// Whether a finished `future` completed without an error.
template <typename T>
bool succeeded(QFuture<T> future) {
  try {
    future.waitForFinished();
    return true;
  } catch (...) {
    return false;
  }
}

// The future `step()` gives, or a failed one when the call itself throws (steps that may fail
// before they start anything asynchronous).
template <typename T>
struct FutureValue;
template <typename T>
struct FutureValue<QFuture<T>> {
  using type = T;
};

template <typename F>
auto guarded(F&& step) -> decltype(step()) {
  try {
    return step();
  } catch (...) {
    return failed<typename FutureValue<decltype(step())>::type>(std::current_exception());
  }
}

// Calls `done` on `context`'s thread once `future` has finished, with the error it failed
// with (nullptr on success). A canceled future counts as success with no result.
template <typename T>
void whenFinished(QFuture<T> future, QObject* context, std::function<void(std::exception_ptr)> done) {
  future.then(context, [done = std::move(done)](QFuture<T> f) {
    std::exception_ptr error;
    try {
      f.waitForFinished();
    } catch (...) {
      error = std::current_exception();
    }
    done(error);
  });
}

// The text of an error for a log line.
inline QString describe(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace Futures
