#pragma once

#include <QObject>
#include <utility>

// A value that views can watch: `changed` is emitted whenever a different value is set.
// Qt signals cannot live in a class template, so the signal sits in this small base.
class ObservableBase : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 signals:
  void changed();
};

template <typename T>
class Observable : public ObservableBase {
 public:
  explicit Observable(T initial = T{}) : value_(std::move(initial)) {}

  const T& value() const { return value_; }

  // Emits `changed` only when the value really changes.
  void set(T v) {
    if (v == value_) return;
    value_ = std::move(v);
    emit changed();
  }

  // Emits `changed` even when the value is equal (for counters that callers bump).
  void setAndNotify(T v) {
    value_ = std::move(v);
    emit changed();
  }

 private:
  T value_;
};
