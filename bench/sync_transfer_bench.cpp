// File bytes sent as framed 1 MiB chunks over the stand-in bridge between two nodes, beside a
// raw loopback TCP copy of the same bytes in the same run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <future>

#include "core/sync/protocol/sync_frames.h"
#include "core/sync/protocol/sync_protocol.h"
#include "support/bridge/standin_mesh.h"

namespace {

using Steady = std::chrono::steady_clock;

double seconds(Steady::time_point since) { return std::chrono::duration<double>(Steady::now() - since).count(); }

// The bytes through a plain loopback socket, written in chunk-sized pieces.
double rawCopy(const QByteArray& data, qint64 piece) {
  // Binding with a zeroed port gets a free loopback port that getsockname reads back. `piece` caps
  // each send, so 1 MiB and 32 KiB writes can be compared on the same data.
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(server, 1);
  getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len);
  const auto start = Steady::now();
  auto reader = std::async(std::launch::async, [&] {
    const int fd = accept(server, nullptr, nullptr);
    // The reader uses a one-chunk buffer. It counts bytes until it has data.size() or the
    // connection ends.
    std::vector<char> buf(SyncFrames::kChunkBytes);
    qint64 total = 0;
    while (total < data.size()) {
      const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
      if (n <= 0) break;
      total += n;
    }
    close(fd);
    return total;
  });
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  for (qint64 pos = 0; pos < data.size();) {
    const ssize_t n = send(fd, data.constData() + pos, std::min<qint64>(piece, data.size() - pos), 0);
    if (n <= 0) break;
    pos += n;
  }
  reader.wait();
  const double s = seconds(start);
  close(fd);
  close(server);
  return s;
}

// Sends data as a fileHeader message plus its chunks, then waits for the receiver's fileAck,
// timing everything from the dial on. The reader accepts on the shared listener, takes the chunk
// count from the header, and acks whether the byte total matches.
double framedCopy(StandinMesh& mesh, int64_t from, int64_t to, int64_t listener, const QByteArray& data) {
  TailscaleFFI& b = mesh.bridge();
  const auto start = Steady::now();
  auto reader = std::async(std::launch::async, [&] {
    const int64_t conn = b.tsAccept(listener, to);
    SyncProtocol p(b, conn, to);
    const SyncMessage header = p.readMessage();
    qint64 total = 0;
    QByteArray chunk;
    // The loop count comes from the header's "chunks" field, so it must equal the number of chunks
    // the sender writes.
    for (int i = 0; i < header.payload.value("chunks").toInt(); ++i) {
      p.readChunk(chunk);
      total += chunk.size();
    }
    p.writeMessage({SyncMessageType::fileAck, {{"ok", total == data.size()}}});
    return total;
  });
  const int64_t conn = b.dial(from, TailscaleFFI::hostPort(mesh.addressOf(to), TailscaleFFI::kSyncPort));
  {
    SyncProtocol p(b, conn, from);
    const qint64 chunks = SyncFrames::chunkCount(data.size());
    p.writeMessage({SyncMessageType::fileHeader, {{"path", "videos/1_a.mp4"}, {"chunks", chunks}}});
    for (qint64 i = 0; i < chunks; ++i) {
      // Each chunk starts at i × kChunkBytes, and the last takes only the rest. With 256 chunks'
      // worth of data, every chunk is full.
      const qint64 at = i * SyncFrames::kChunkBytes;
      p.writeChunk(static_cast<quint32>(i), data.constData() + at, std::min(SyncFrames::kChunkBytes, data.size() - at));
    }
    // Reading the ack keeps the timer running until the receiver has confirmed, not just until the
    // last write.
    p.readMessage();
  }
  reader.wait();
  return seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  StandinMesh mesh;
  if (!mesh.ok()) {
    std::fprintf(stderr, "stand-in bridge unavailable: %s\n", qPrintable(mesh.loadError()));
    return 1;
  }
  const int64_t a = mesh.upNode(), b = mesh.upNode();
  // One listener on b serves all five framed runs.
  const int64_t listener = mesh.bridge().listen(b);
  const QByteArray data(256 * SyncFrames::kChunkBytes, 'x');
  // Each measure keeps the fastest of five runs, and 1e300 only seeds the minimum.
  double raw = 1e300, rawSlices = 1e300, framed = 1e300;
  for (int rep = 0; rep < 5; ++rep) {
    raw = std::min(raw, rawCopy(data, SyncFrames::kChunkBytes));
    rawSlices = std::min(rawSlices, rawCopy(data, SyncFrames::kSliceBytes));
    framed = std::min(framed, framedCopy(mesh, a, b, listener, data));
  }
  const double mb = data.size() / 1048576.0;
  std::printf("raw loopback TCP, 1 MiB writes    %8.0f MiB/s\n", mb / raw);
  std::printf("raw loopback TCP, 32 KiB writes   %8.0f MiB/s\n", mb / rawSlices);
  std::printf("framed chunks over the stand-in   %8.0f MiB/s\n", mb / framed);
  // Raw time over framed time. For example, raw 0.20 s and framed 0.25 s gives 0.80.
  std::printf("ratio framed / raw 1 MiB          %8.2f (goal >= 0.80)\n", raw / framed);
  std::printf("ratio framed / raw 32 KiB         %8.2f\n", rawSlices / framed);
  mesh.bridge().tsClose(a);
  mesh.bridge().tsClose(b);
  return 0;
}
