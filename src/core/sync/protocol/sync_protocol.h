#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/sync/mesh/tailscale_ffi.h"
#include "core/sync/sync_models.h"

// A failed read or write on the connection ("read failed", "write failed", or the idle time-out).
class SyncConnectionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A frame that breaks the format or a limit.
class SyncFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The framing of one open connection, used by the one worker that opened or accepted it; calls
// are strictly sequential. It keeps no data between calls: every operation reads or writes
// exactly the bytes it needs, at most one slice per bridge call. Every failure throws.
//
// A watchdog closes the connection when no bridge call has completed for the idle time-out;
// the blocked call then fails with "connection idle for N s". The connection is closed once,
// by whichever comes first: the watchdog or close() (also called by the destructor).
class SyncProtocol {
 public:
  struct Io {
    TailscaleFFI::IoFn read = nullptr;
    TailscaleFFI::IoFn write = nullptr;
    TailscaleFFI::CloseFn closeConn = nullptr;  // may be null (nothing to close)
  };

  SyncProtocol(const TailscaleFFI& bridge, int64_t connection, int64_t node);
  SyncProtocol(Io io, int64_t connection, int64_t node, int idleTimeoutMs);
  ~SyncProtocol();
  SyncProtocol(const SyncProtocol&) = delete;
  SyncProtocol& operator=(const SyncProtocol&) = delete;

  void writeMessage(const SyncMessage& message);
  // Throws SyncFormatError for length 0, a length above the frame limit (before allocating),
  // bytes that are not UTF-8 or not a JSON object, and an unknown type.
  SyncMessage readMessage();

  void writeChunk(quint32 index, const QByteArray& bytes);
  void writeChunk(quint32 index, const char* data, qint64 size);
  // One chunk frame's bytes; its index is not used. A length above the chunk limit throws
  // SyncFormatError before anything is allocated.
  QByteArray readChunk();
  // The same into `into`, whose storage is reused from chunk to chunk.
  void readChunk(QByteArray& into);

  void writeAll(const char* data, qint64 size);
  void writeAll(const QByteArray& bytes) { writeAll(bytes.constData(), bytes.size()); }
  QByteArray readExact(qint64 n);
  void readExactInto(char* out, qint64 n);

  // Closes the connection once (later calls do nothing).
  void close();

  // 64 lowercase hexadecimal digits.
  static QString computeSHA256Bytes(const QByteArray& bytes);

 private:
  void touch();
  void watch(int idleTimeoutMs);
  [[noreturn]] void failIo(const char* what);

  Io io_;
  int64_t connection_;
  int64_t node_;
  std::vector<uint8_t> slice_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool closed_ = false;
  bool stopping_ = false;
  std::atomic<bool> timedOut_{false};
  std::atomic<qint64> lastActivityMs_{0};
  int idleTimeoutMs_ = 0;
  std::thread watchdog_;
};
