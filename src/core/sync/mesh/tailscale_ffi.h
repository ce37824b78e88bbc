#pragma once

#include <QLibrary>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

// The binding of the mesh bridge library: its C functions, resolved once when the binding is
// created. A binding is never handed to another thread: the UI side, every sync worker and every
// short-lived task creates its own with create(). Handles are valid in the whole process, so only
// handles (64-bit integers) and texts cross between threads.
//
// Texts go in as UTF-8 with one NUL byte in a zero-filled buffer freed (and, for the auth key,
// wiped) right after the call; texts come out through a zero-filled buffer of fixed capacity.
class TailscaleFFI {
 public:
  using NewFn = int64_t (*)();
  using SetTextFn = int32_t (*)(int64_t node, const uint8_t* text);
  using NodeFn = int32_t (*)(int64_t node);
  using GetTextFn = int32_t (*)(int64_t handle, uint8_t* buf, int32_t cap);
  using OpenFn = int64_t (*)(int64_t node, const uint8_t* network, const uint8_t* address);
  using AcceptFn = int64_t (*)(int64_t listener, int64_t node);
  using IoFn = int32_t (*)(int64_t stream, uint8_t* buf, int32_t len, int64_t node);
  using CloseFn = int32_t (*)(int64_t handle);

  static constexpr const char* kLibraryFileName = "tailscale_bridge.dll";
  static constexpr int kSyncPort = 19023;

  // The library beside the running executable. It is loaded from there only: a library found
  // through the working folder could be planted by anyone who can choose that folder.
  static QString resolveLibPath();

  // Loads the library at `path` and resolves its functions. Returns null and sets `error` when
  // the library cannot be opened or one of the 16 functions is missing.
  static std::unique_ptr<TailscaleFFI> create(const QString& path, QString* error);
  static std::unique_ptr<TailscaleFFI> create(QString* error) { return create(resolveLibPath(), error); }

  // Called directly by the services and the sync workers.
  NewFn tsNew = nullptr;
  NodeFn tsUp = nullptr;
  NodeFn tsClose = nullptr;
  AcceptFn tsAccept = nullptr;
  CloseFn tsCloseConn = nullptr;
  CloseFn tsCloseListener = nullptr;
  // Raw stream calls for the sync framing, with buffers of its own (len at most 32768).
  IoFn tsRead = nullptr;
  IoFn tsWrite = nullptr;

  // The setters' results are ignored by the callers.
  int32_t setDir(int64_t node, const QString& dir) const;
  int32_t setHostname(int64_t node, const QString& name) const;
  int32_t setControlURL(int64_t node, const QString& url) const;
  int32_t setAuthKey(int64_t node, const QString& key) const;

  // The node's comma-separated addresses (capacity 256) / last error (capacity 1024); "" when
  // the library wrote nothing. Output that is not UTF-8 throws std::runtime_error.
  QString getIPs(int64_t node) const;
  QString getError(int64_t node) const;

  // Listen on ":19023" / dial "address" ("host:port"); a handle above 0, else failure.
  int64_t listen(int64_t node) const;
  int64_t dial(int64_t node, const QString& address) const;

  // The mesh addresses (comma-separated) of the other end of a stream, when the library offers
  // that function; none when it does not, "" when it knows none.
  bool hasRemoteAddress() const { return remoteAddr_ != nullptr; }
  std::optional<QString> remoteAddress(int64_t stream) const;

  // "address:port", with an IPv6 address in brackets.
  static QString hostPort(const QString& address, int port);

  // The first `count` bytes of `buffer` as strict UTF-8 ("" when count < 1, at most `cap`).
  static QString fromNative(const uint8_t* buffer, int32_t count, int32_t cap);

 private:
  TailscaleFFI() = default;
  static int32_t callText(SetTextFn fn, int64_t node, const QString& text, bool secret);
  static QString readText(GetTextFn fn, int64_t handle, int32_t capacity);

  QLibrary lib_;
  SetTextFn setDir_ = nullptr, setHostname_ = nullptr, setControlURL_ = nullptr, setAuthKey_ = nullptr;
  GetTextFn getIPs_ = nullptr, errMsg_ = nullptr, remoteAddr_ = nullptr;
  OpenFn dial_ = nullptr, listen_ = nullptr;
};
