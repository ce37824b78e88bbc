#pragma once

#include <QtGlobal>
#include <atomic>

// The framing of one sync connection and its limits, in one place.
//
// A message frame is a u32 big-endian length and that many bytes of compact UTF-8 JSON. A chunk
// frame is a u32 big-endian index (not used by the reader), a u32 big-endian length and the
// bytes. Files travel as 1 MiB chunks, the last one shorter; an empty file as one empty chunk.
// Every bridge call moves at most one slice.
namespace SyncFrames {

inline constexpr int kSliceBytes = 32768;
inline constexpr qint64 kChunkBytes = 1048576;

// What a peer may announce. A larger length fails before anything is allocated.
inline constexpr quint32 kMaxFrameBytes = 64u * 1024 * 1024;
inline constexpr quint32 kMaxChunkBytes = 1024 * 1024;
inline constexpr qint64 kMaxFileBytes = 500LL * 1024 * 1024;
// The most chunk frames one file may have.
inline constexpr qint64 kMaxChunks = (kMaxFileBytes + kChunkBytes - 1) / kChunkBytes;

// ceil(size / 1 MiB), and 1 for an empty file.
constexpr qint64 chunkCount(qint64 size) { return size <= 0 ? 1 : (size + kChunkBytes - 1) / kChunkBytes; }

// A connection on which nothing moves for this long is closed, so that no worker waits forever
// on a silent peer. Tests shorten it.
inline constexpr int kDefaultIdleTimeoutMs = 30000;
int idleTimeoutMs();
void setIdleTimeoutMsForTest(int ms);  // 0 restores the default

}  // namespace SyncFrames
