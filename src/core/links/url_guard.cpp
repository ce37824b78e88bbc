#include "core/links/url_guard.h"

#include <array>

namespace {

// The integer a host label stands for, the way the quick check reads it: an optional sign and
// decimal digits, or hexadecimal digits after "0x". None for anything else.
std::optional<qint64> _labelNumber(const QString& label) {
  QString text = label;
  bool negative = false;
  if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) {
    negative = text.startsWith(QLatin1Char('-'));
    text = text.mid(1);
  }
  if (text.isEmpty()) return std::nullopt;
  bool ok = false;
  qint64 value = 0;
  if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    const QString digits = text.mid(2);
    if (digits.isEmpty()) return std::nullopt;
    for (QChar c : digits)
      if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
        return std::nullopt;
    value = digits.toLongLong(&ok, 16);
  } else {
    for (QChar c : text)
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    value = text.toLongLong(&ok, 10);
  }
  if (!ok) return std::nullopt;
  return negative ? -value : value;
}

bool _isPublicIpv4(quint32 a) {
  const quint32 first = a >> 24;
  const quint32 second = (a >> 16) & 0xFF;
  if (first == 0) return false;                                    // "this network", unspecified
  if (first == 10) return false;                                   // private
  if (first == 127) return false;                                  // loopback
  if (first == 100 && (second & 0xC0) == 64) return false;         // 100.64/10 CGNAT and the mesh
  if (first == 169 && second == 254) return false;                 // link-local
  if (first == 172 && second >= 16 && second <= 31) return false;  // private
  if (first == 192 && second == 168) return false;                 // private
  if (first >= 224) return false;  // multicast 224/4, reserved 240/4, broadcast
  return true;
}

}  // namespace

bool UrlGuard::isSafeUrl(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
  const QString host = url.host().toLower();
  if (host.isEmpty()) return false;
  if (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") ||
      host == QLatin1String("::1"))
    return false;
  const QStringList labels = host.split(QLatin1Char('.'));
  if (labels.size() == 4) {
    const auto first = _labelNumber(labels[0]);
    const auto second = _labelNumber(labels[1]);
    if (first && (*first == 10 || *first == 0)) return false;
    if (first && second) {
      if (*first == 172 && *second >= 16 && *second <= 31) return false;
      if (*first == 192 && *second == 168) return false;
      if (*first == 169 && *second == 254) return false;
    }
  }
  return true;
}

std::optional<QHostAddress> UrlGuard::numericHost(const QString& host) {
  QString text = host;
  if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
    text = text.mid(1, text.size() - 2);
  if (text.isEmpty()) return std::nullopt;
  // QHostAddress accepts a few forms that are names in a URL; only take what looks numeric.
  for (QChar c : text) {
    const bool hex = c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
    if (!hex && c != QLatin1Char('.') && c != QLatin1Char(':') && c.toLower() != QLatin1Char('x'))
      return std::nullopt;
  }
  QHostAddress address;
  if (!address.setAddress(text)) return std::nullopt;
  return address;
}

bool UrlGuard::isPublicAddress(const QHostAddress& address) {
  if (address.isNull()) return false;
  if (address.protocol() == QAbstractSocket::IPv4Protocol) return _isPublicIpv4(address.toIPv4Address());
  if (address.protocol() != QAbstractSocket::IPv6Protocol) return false;

  const Q_IPV6ADDR raw = address.toIPv6Address();
  std::array<quint8, 16> b{};
  for (int i = 0; i < 16; ++i) b[i] = raw[i];
  auto embeddedV4 = [&](int at) {
    return (quint32(b[at]) << 24) | (quint32(b[at + 1]) << 16) | (quint32(b[at + 2]) << 8) |
           quint32(b[at + 3]);
  };
  bool zeroPrefix10 = true;
  for (int i = 0; i < 10; ++i) zeroPrefix10 = zeroPrefix10 && b[i] == 0;

  // ::ffff:a.b.c.d (mapped) and ::a.b.c.d (compatible; covers :: and ::1 as well).
  if (zeroPrefix10 && b[10] == 0xFF && b[11] == 0xFF) return _isPublicIpv4(embeddedV4(12));
  if (zeroPrefix10 && b[10] == 0 && b[11] == 0) return false;
  // 64:ff9b::/96 NAT64 and 2002::/16 6to4 reach the IPv4 address they carry.
  const bool nat64 = b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B &&
                     b[4] == 0 && b[5] == 0 && b[6] == 0 && b[7] == 0 && b[8] == 0 && b[9] == 0 &&
                     b[10] == 0 && b[11] == 0;
  if (nat64) return _isPublicIpv4(embeddedV4(12));
  if (b[0] == 0x20 && b[1] == 0x02) return _isPublicIpv4(embeddedV4(2));

  if (b[0] == 0xFF) return false;                          // multicast ff00::/8
  if ((b[0] & 0xFE) == 0xFC) return false;                 // unique-local fc00::/7
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return false; // link-local fe80::/10
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return false; // site-local fec0::/10 (deprecated)
  return true;
}

bool UrlGuard::isAllowedTarget(const QUrl& url) {
  if (!isSafeUrl(url)) return false;
  QString host = url.host().toLower();
  while (host.endsWith(QLatin1Char('.'))) host.chop(1);
  if (host.isEmpty() || host == QLatin1String("localhost") ||
      host.endsWith(QLatin1String(".localhost")))
    return false;
  if (const auto address = numericHost(host)) return isPublicAddress(*address);
  return true;
}
