/*
 * Reads and writes the length-prefixed message and chunk frames of one connection over the
 * bridge's raw stream calls, moving at most one slice per call. Each call is stamped with its
 * start time. A watchdog thread closes the connection once a call runs past the idle timeout, and
 * failIo then reports the failure as idleness. close() is shared with the watchdog through the
 * mutex and closed_, so the connection closes once.
 */
#include "core/sync/protocol/sync_protocol.h"

#include <QJsonDocument>
#include <QtEndian>
#include <chrono>
#include <cstring>

#include "boxwell/util/utf8.h"
#include "core/base/crypto.h"
#include "core/sync/protocol/sync_frames.h"

namespace {

// Zero means no test override, so idleTimeoutMs() returns the default.
std::atomic<int> gIdleTimeoutMs{0};

qint64 steadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int SyncFrames::idleTimeoutMs() {
  const int set = gIdleTimeoutMs.load();
  return set > 0 ? set : kDefaultIdleTimeoutMs;
}

void SyncFrames::setIdleTimeoutMsForTest(int ms) { gIdleTimeoutMs.store(ms); }

SyncProtocol::SyncProtocol(const TailscaleFFI& bridge, int64_t connection, int64_t node)
    : SyncProtocol(Io{bridge.tsRead, bridge.tsWrite, bridge.tsCloseConn}, connection, node, SyncFrames::idleTimeoutMs()) {}

SyncProtocol::SyncProtocol(Io io, int64_t connection, int64_t node, int idleTimeoutMs)
    : io_(io), connection_(connection), node_(node), slice_(SyncFrames::kSliceBytes, 0), idleTimeoutMs_(idleTimeoutMs) {
  // Only a positive timeout starts the watchdog; the bridge constructor always passes a positive
  // one.
  if (idleTimeoutMs_ > 0) watchdog_ = std::thread([this] { watch(idleTimeoutMs_); });
}

SyncProtocol::~SyncProtocol() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // The watchdog is joined before close() and before the members it reads are destroyed.
  if (watchdog_.joinable()) watchdog_.join();
  close();
}

void SyncProtocol::close() {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  closed_ = true;
  if (io_.closeConn) io_.closeConn(connection_);
}

// lastActivityMs_ is 0 while no bridge call is under way, else the time the call began.
void SyncProtocol::touch() { lastActivityMs_.store(steadyMs()); }

void SyncProtocol::watch(int idleTimeoutMs) {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const qint64 since = lastActivityMs_.load();
    qint64 wait = idleTimeoutMs;
    if (since != 0) {
      const qint64 idle = steadyMs() - since;
      // Example with 30000 ms: a call begun 12000 ms ago leaves a wait of 18000 ms, and once 30000
      // ms have passed the connection is closed and the watchdog ends for good.
      if (idle >= idleTimeoutMs) {
        timedOut_.store(true);
        if (!closed_) {
          closed_ = true;
          if (io_.closeConn) io_.closeConn(connection_);
        }
        return;
      }
      wait = idleTimeoutMs - idle;
    }
    // With no call under way the thread rechecks once per timeout period; the destructor's notify
    // ends the wait early.
    wake_.wait_for(lock, std::chrono::milliseconds(wait));
  }
}

void SyncProtocol::failIo(const char* what) {
  if (timedOut_.load()) {
    // With the default 30000 ms this reads "connection idle for 30 s"; the division truncates, so
    // 1500 ms shows as 1 s.
    throw SyncConnectionError("connection idle for " + std::to_string(idleTimeoutMs_ / 1000) + " s");
  }
  throw SyncConnectionError(what);
}

void SyncProtocol::writeAll(const char* data, qint64 size) {
  qint64 position = 0;
  while (position < size) {
    const int32_t slice = static_cast<int32_t>(std::min<qint64>(SyncFrames::kSliceBytes, size - position));
    // The bridge only reads the buffer it is given, so the bytes go out from where they are.
    touch();
    const int32_t taken =
        io_.write(connection_, reinterpret_cast<uint8_t*>(const_cast<char*>(data + position)), slice, node_);
    lastActivityMs_.store(0);
    // A short write continues from where it stopped; zero, a negative count or more than was
    // offered fails.
    if (taken < 1 || taken > slice) failIo("write failed");
    position += taken;
  }
}

void SyncProtocol::readExactInto(char* out, qint64 n) {
  qint64 position = 0;
  while (position < n) {
    const int32_t slice = static_cast<int32_t>(std::min<qint64>(SyncFrames::kSliceBytes, n - position));
    touch();
    const int32_t got = io_.read(connection_, reinterpret_cast<uint8_t*>(out + position), slice, node_);
    lastActivityMs_.store(0);
    if (got < 1 || got > slice) failIo("read failed");
    position += got;
  }
}

QByteArray SyncProtocol::readExact(qint64 n) {
  QByteArray out(n, Qt::Uninitialized);
  readExactInto(out.data(), n);
  return out;
}

void SyncProtocol::writeMessage(const SyncMessage& message) {
  const QByteArray body = message.toCompactJson();
  char header[4];
  qToBigEndian<quint32>(static_cast<quint32>(body.size()), header);
  writeAll(header, 4);
  writeAll(body);
}

SyncMessage SyncProtocol::readMessage() {
  char header[4];
  readExactInto(header, 4);
  const quint32 length = qFromBigEndian<quint32>(header);
  if (length == 0) throw SyncFormatError("empty frame");
  // The empty-frame and size checks come before readExact allocates the body, so a peer cannot
  // make it reserve more than 64 MiB.
  if (length > SyncFrames::kMaxFrameBytes) {
    throw SyncFormatError("frame of " + std::to_string(length) + " bytes is over the limit");
  }
  const QByteArray body = readExact(length);
  if (!boxwell::Utf8::isValid(reinterpret_cast<const uint8_t*>(body.constData()), static_cast<size_t>(body.size()))) {
    throw SyncFormatError("frame is not UTF-8");
  }
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) throw SyncFormatError("frame is not a JSON object");
  try {
    return SyncMessage::fromJson(doc.object());
  } catch (const std::invalid_argument& e) {
    // A rejection by the message parser is reported as a format error, like every other bad frame.
    throw SyncFormatError(e.what());
  }
}

void SyncProtocol::writeChunk(quint32 index, const char* data, qint64 size) {
  char header[8];
  qToBigEndian<quint32>(index, header);
  // The size is narrowed to 32 bits; the reader refuses any chunk over 1 MiB.
  qToBigEndian<quint32>(static_cast<quint32>(size), header + 4);
  writeAll(header, 8);
  writeAll(data, size);
}

void SyncProtocol::writeChunk(quint32 index, const QByteArray& bytes) { writeChunk(index, bytes.constData(), bytes.size()); }

QByteArray SyncProtocol::readChunk() {
  QByteArray out;
  readChunk(out);
  return out;
}

void SyncProtocol::readChunk(QByteArray& into) {
  char header[8];
  readExactInto(header, 8);
  // The first four header bytes, the index, are read but not checked.
  const quint32 length = qFromBigEndian<quint32>(header + 4);
  if (length > SyncFrames::kMaxChunkBytes) {
    throw SyncFormatError("chunk of " + std::to_string(length) + " bytes is over the limit");
  }
  // A zero length leaves the buffer empty, which is how an empty file's single chunk arrives.
  into.resize(length);
  readExactInto(into.data(), length);
}

QString SyncProtocol::computeSHA256Bytes(const QByteArray& bytes) {
  return QString::fromLatin1(Crypto::sha256(bytes).toHex());
}
