#pragma once

#include <QByteArray>
#include <QLibrary>
#include <QString>
#include <cstdint>
#include <memory>

// The binding of the mesh bridge library: its 16 C functions, resolved once when the
// binding is created. Every thread that calls the library creates its own binding with
// create(); handles are valid in the whole process.
class TailscaleFFI {
 public:
  using NewFn = int64_t (*)();
  using SetTextFn = int32_t (*)(int64_t node, const uint8_t* text);
  using NodeFn = int32_t (*)(int64_t node);
  using GetTextFn = int32_t (*)(int64_t node, uint8_t* buf, int32_t cap);
  using DialFn = int64_t (*)(int64_t node, const uint8_t* network, const uint8_t* address);
  using AcceptFn = int64_t (*)(int64_t listener, int64_t node);
  using IoFn = int32_t (*)(int64_t stream, uint8_t* buf, int32_t len, int64_t node);
  using CloseFn = int32_t (*)(int64_t handle);

  static constexpr const char* kLibraryFileName = "tailscale_bridge.dll";

  // The library beside the executable; else "native/tailscale/" under the working folder;
  // when neither exists, the first path.
  static QString resolveLibPath();

  // Loads the library at `path` (default: resolveLibPath()) and resolves every function.
  // Returns null and sets `error` when the library or one of its functions is missing.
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

  // Text in: UTF-8 with one NUL byte, freed right after the call. Results of the setters
  // are ignored by the callers.
  int32_t setDir(int64_t node, const QString& dir) const { return callText(setDir_, node, dir); }
  int32_t setHostname(int64_t node, const QString& name) const { return callText(setHostname_, node, name); }
  int32_t setControlURL(int64_t node, const QString& url) const { return callText(setControlURL_, node, url); }
  int32_t setAuthKey(int64_t node, const QString& key) const { return callText(setAuthKey_, node, key); }

  // Text out: the node's comma-separated addresses (capacity 256) / last error (capacity 1024);
  // empty when the library wrote nothing.
  QString getIPs(int64_t node) const { return readText(getIPs_, node, 256); }
  QString errMsg(int64_t node) const { return readText(errMsg_, node, 1024); }

  int64_t listen(int64_t node, const QString& network, const QString& address) const;
  int64_t dial(int64_t node, const QString& network, const QString& address) const;

 private:
  TailscaleFFI() = default;
  static int32_t callText(SetTextFn fn, int64_t node, const QString& text);
  static QString readText(GetTextFn fn, int64_t node, int32_t capacity);

  QLibrary lib_;
  SetTextFn setDir_ = nullptr, setHostname_ = nullptr, setControlURL_ = nullptr, setAuthKey_ = nullptr;
  GetTextFn getIPs_ = nullptr, errMsg_ = nullptr;
  DialFn dial_ = nullptr, listen_ = nullptr;
};
