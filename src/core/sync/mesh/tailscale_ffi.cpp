#include "core/sync/mesh/tailscale_ffi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <vector>

namespace {

// A zero-filled native copy of the text with its NUL byte, so the library sees a C string.
std::vector<uint8_t> nativeText(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  std::vector<uint8_t> buf(static_cast<size_t>(utf8.size()) + 1, 0);
  std::copy(utf8.begin(), utf8.end(), buf.begin());
  return buf;
}

}  // namespace

QString TailscaleFFI::resolveLibPath() {
  const QString exeDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                      : QDir::currentPath();
  const QString besideExe = exeDir + QLatin1Char('/') + QLatin1String(kLibraryFileName);
  if (QFileInfo::exists(besideExe)) return besideExe;
  const QString inTree = QDir::currentPath() + QLatin1String("/native/tailscale/") + QLatin1String(kLibraryFileName);
  if (QFileInfo::exists(inTree)) return inTree;
  return besideExe;
}

std::unique_ptr<TailscaleFFI> TailscaleFFI::create(const QString& path, QString* error) {
  std::unique_ptr<TailscaleFFI> b(new TailscaleFFI);
  b->lib_.setFileName(path);
  if (!b->lib_.load()) {
    if (error) *error = b->lib_.errorString();
    return nullptr;
  }
  bool ok = true;
  QString missing;
  auto resolve = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(b->lib_.resolve(name));
    if (!slot && ok) {
      ok = false;
      missing = QString::fromLatin1(name);
    }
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
  if (!ok) {
    if (error) *error = QStringLiteral("Failed to lookup symbol '%1' in %2").arg(missing, path);
    return nullptr;
  }
  return b;
}

int32_t TailscaleFFI::callText(SetTextFn fn, int64_t node, const QString& text) {
  std::vector<uint8_t> buf = nativeText(text);
  return fn(node, buf.data());
}

QString TailscaleFFI::readText(GetTextFn fn, int64_t node, int32_t capacity) {
  std::vector<uint8_t> buf(static_cast<size_t>(capacity), 0);
  const int32_t n = fn(node, buf.data(), capacity);
  if (n < 1) return {};
  const int32_t len = std::min(n, capacity);  // never trust a count above the buffer
  return QString::fromUtf8(reinterpret_cast<const char*>(buf.data()), len);
}

int64_t TailscaleFFI::listen(int64_t node, const QString& network, const QString& address) const {
  std::vector<uint8_t> n = nativeText(network), a = nativeText(address);
  return listen_(node, n.data(), a.data());
}

int64_t TailscaleFFI::dial(int64_t node, const QString& network, const QString& address) const {
  std::vector<uint8_t> n = nativeText(network), a = nativeText(address);
  return dial_(node, n.data(), a.data());
}
