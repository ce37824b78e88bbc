/*
 * Binds the bridge library's C functions and wraps its text-passing calls. create() loads the
 * library and resolves each required symbol, failing with the first missing name, while the
 * remote-address function stays optional. Texts going in are copied into NUL-terminated UTF-8
 * buffers and passed through callText. Texts coming out are read by readText into a fixed
 * zero-filled buffer and decoded by fromNative, which bounds and validates the length the library
 * reports.
 */
#include "core/sync/mesh/tailscale_ffi.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <openssl/crypto.h>
#include <stdexcept>
#include <vector>

#include "boxwell/util/utf8.h"

namespace {

// A zero-filled native copy of the text with its NUL byte, so the library sees a C string.
std::vector<uint8_t> nativeText(const QString& text) {
  QByteArray utf8 = text.toUtf8();
  std::vector<uint8_t> buf(static_cast<size_t>(utf8.size()) + 1, 0);
  std::copy(utf8.begin(), utf8.end(), buf.begin());
  // The intermediate UTF-8 copy is wiped as well, so for an auth key the only remaining copy is
  // the returned buffer, which callText wipes after the call.
  OPENSSL_cleanse(utf8.data(), static_cast<size_t>(utf8.size()));
  return buf;
}

}  // namespace

QString TailscaleFFI::resolveLibPath() {
  return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kLibraryFileName);
}

std::unique_ptr<TailscaleFFI> TailscaleFFI::create(const QString& path, QString* error) {
  std::unique_ptr<TailscaleFFI> b(new TailscaleFFI);
  b->lib_.setFileName(path);
  if (!b->lib_.load()) {
    if (error) *error = b->lib_.errorString();
    return nullptr;
  }
  QString missing;
  // Casts each symbol to the slot's own pointer type and remembers only the first name that did
  // not resolve, for the error text.
  auto resolve = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(b->lib_.resolve(name));
    if (!slot && missing.isEmpty()) missing = QString::fromLatin1(name);
  };
  resolve(b->tsNew, "Tailscale_New");
  resolve(b->setDir_, "Tailscale_SetDir");
  resolve(b->setHostname_, "Tailscale_SetHostname");
  resolve(b->setControlURL_, "Tailscale_SetControlURL");
  resolve(b->setAuthKey_, "Tailscale_SetAuthKey");
  resolve(b->tsUp, "Tailscale_Up");
  resolve(b->tsClose, "Tailscale_Close");
  resolve(b->getIPs_, "Tailscale_GetIPs");
  resolve(b->dial_, "Tailscale_Dial");
  resolve(b->listen_, "Tailscale_Listen");
  resolve(b->tsAccept, "Tailscale_Accept");
  resolve(b->tsRead, "Tailscale_Read");
  resolve(b->tsWrite, "Tailscale_Write");
  resolve(b->tsCloseConn, "Tailscale_CloseConn");
  resolve(b->tsCloseListener, "Tailscale_CloseListener");
  resolve(b->errMsg_, "Tailscale_ErrMsg");
  if (!missing.isEmpty()) {
    if (error) *error = QStringLiteral("Failed to lookup symbol '%1' in %2").arg(missing, path);
    return nullptr;
  }
  // Optional: lets the listener tell which peer is calling.
  b->remoteAddr_ = reinterpret_cast<GetTextFn>(b->lib_.resolve("Tailscale_RemoteAddr"));
  return b;
}

int32_t TailscaleFFI::callText(SetTextFn fn, int64_t node, const QString& text, bool secret) {
  std::vector<uint8_t> buf = nativeText(text);
  const int32_t result = fn(node, buf.data());
  // Only secret texts are wiped; the buffer is freed on return either way.
  if (secret) OPENSSL_cleanse(buf.data(), buf.size());
  return result;
}

QString TailscaleFFI::fromNative(const uint8_t* buffer, int32_t count, int32_t cap) {
  if (count < 1) return {};
  // Example: a reported count of 300 with capacity 256 decodes only the 256 bytes that exist, and
  // a count of 0 or below gives an empty text before any check.
  const int32_t len = std::min(count, cap);  // never trust a count above the buffer
  if (!boxwell::Utf8::isValid(buffer, static_cast<size_t>(len))) {
    throw std::runtime_error("bridge library gave text that is not UTF-8");
  }
  return QString::fromUtf8(reinterpret_cast<const char*>(buffer), len);
}

QString TailscaleFFI::readText(GetTextFn fn, int64_t handle, int32_t capacity) {
  // The library's return value, not the first NUL byte, sets how many bytes are decoded.
  std::vector<uint8_t> buf(static_cast<size_t>(capacity), 0);
  return fromNative(buf.data(), fn(handle, buf.data(), capacity), capacity);
}

int32_t TailscaleFFI::setDir(int64_t node, const QString& dir) const { return callText(setDir_, node, dir, false); }
int32_t TailscaleFFI::setHostname(int64_t node, const QString& name) const {
  return callText(setHostname_, node, name, false);
}
int32_t TailscaleFFI::setControlURL(int64_t node, const QString& url) const {
  return callText(setControlURL_, node, url, false);
}
int32_t TailscaleFFI::setAuthKey(int64_t node, const QString& key) const { return callText(setAuthKey_, node, key, true); }

QString TailscaleFFI::getIPs(int64_t node) const { return readText(getIPs_, node, 256); }
QString TailscaleFFI::getError(int64_t node) const { return readText(errMsg_, node, 1024); }

int64_t TailscaleFFI::listen(int64_t node) const {
  std::vector<uint8_t> n = nativeText(QStringLiteral("tcp"));
  std::vector<uint8_t> a = nativeText(QLatin1Char(':') + QString::number(kSyncPort));
  return listen_(node, n.data(), a.data());
}

int64_t TailscaleFFI::dial(int64_t node, const QString& address) const {
  std::vector<uint8_t> n = nativeText(QStringLiteral("tcp")), a = nativeText(address);
  return dial_(node, n.data(), a.data());
}

std::optional<QString> TailscaleFFI::remoteAddress(int64_t stream) const {
  if (!remoteAddr_) return std::nullopt;
  return readText(remoteAddr_, stream, 256);
}

QString TailscaleFFI::hostPort(const QString& address, int port) {
  const QString host = address.trimmed();
  const bool v6 = QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol && !host.startsWith(QLatin1Char('['));
  return (v6 ? QLatin1Char('[') + host + QLatin1Char(']') : host) + QLatin1Char(':') + QString::number(port);
}
