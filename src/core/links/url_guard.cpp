#include "core/links/url_guard.h"

#include <QNetworkInterface>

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

// IPv4 ranges never reached for outside content: every entry of IANA's IPv4 special-purpose
// address registry (those marked globally reachable too), multicast and the reserved 240/4 with
// the broadcast address.
struct V4Range {
  quint32 prefix;
  int length;
};
constexpr V4Range kRefusedV4[] = {
    {0x00000000, 8},   // 0/8 "this network"
    {0x0A000000, 8},   // 10/8 private
    {0x64400000, 10},  // 100.64/10 shared address space (carrier-grade NAT, the mesh network)
    {0x7F000000, 8},   // 127/8 loopback
    {0xA9FE0000, 16},  // 169.254/16 link-local
    {0xAC100000, 12},  // 172.16/12 private
    {0xC0000000, 24},  // 192.0.0/24 IETF protocol assignments
    {0xC0000200, 24},  // 192.0.2/24 documentation (TEST-NET-1)
    {0xC01FC400, 24},  // 192.31.196/24 AS112
    {0xC034C100, 24},  // 192.52.193/24 AMT
    {0xC0586300, 24},  // 192.88.99/24 former 6to4 relay anycast
    {0xC0A80000, 16},  // 192.168/16 private
    {0xC0AF3000, 24},  // 192.175.48/24 AS112 direct delegation
    {0xC6120000, 15},  // 198.18/15 benchmarking
    {0xC6336400, 24},  // 198.51.100/24 documentation (TEST-NET-2)
    {0xCB007100, 24},  // 203.0.113/24 documentation (TEST-NET-3)
    {0xE0000000, 4},   // 224/4 multicast
    {0xF0000000, 4},   // 240/4 reserved, 255.255.255.255 broadcast
};

bool _isPublicIpv4(quint32 a) {
  for (const V4Range& r : kRefusedV4) {
    const quint32 mask = r.length == 0 ? 0 : ~quint32(0) << (32 - r.length);
    if ((a & mask) == r.prefix) return false;
  }
  return true;
}

// IPv6 ranges refused outright: IANA's IPv6 special-purpose address registry (except the two
// forms that carry an IPv4 address, which are judged by that address), multicast and the
// deprecated site-local range.
struct V6Range {
  quint8 prefix[16];
  int length;
};
constexpr V6Range kRefusedV6[] = {
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 96},              // ::/96 unspecified, loopback, IPv4-compatible
    {{0x00, 0x64, 0xFF, 0x9B, 0x00, 0x01}, 48},              // 64:ff9b:1::/48 local-use translation
    {{0x01, 0x00, 0, 0, 0, 0, 0, 0}, 64},                    // 100::/64 discard-only
    {{0x01, 0x00, 0, 0, 0, 0, 0, 0x01}, 64},                 // 100:0:0:1::/64 dummy prefix
    {{0x20, 0x01, 0x00, 0x00}, 23},                          // 2001::/23 IETF protocol assignments
    {{0x20, 0x01, 0x0D, 0xB8}, 32},                          // 2001:db8::/32 documentation
    {{0x20, 0x02}, 16},                                      // 2002::/16 6to4
    {{0x26, 0x20, 0x00, 0x4F, 0x80, 0x00}, 48},              // 2620:4f:8000::/48 AS112 direct delegation
    {{0x3F, 0xFF, 0x00}, 20},                                // 3fff::/20 documentation
    {{0x5F, 0x00}, 16},                                      // 5f00::/16 segment routing
    {{0xFC}, 7},                                             // fc00::/7 unique-local
    {{0xFE, 0x80}, 10},                                      // fe80::/10 link-local
    {{0xFE, 0xC0}, 10},                                      // fec0::/10 site-local (deprecated)
    {{0xFF}, 8},                                             // ff00::/8 multicast
};

bool _inV6Range(const Q_IPV6ADDR& a, const V6Range& r) {
  const int whole = r.length / 8;
  for (int i = 0; i < whole; ++i)
    if (a[i] != r.prefix[i]) return false;
  const int rest = r.length % 8;
  if (rest == 0) return true;
  const quint8 mask = quint8(0xFF << (8 - rest));
  return (a[whole] & mask) == (r.prefix[whole] & mask);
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
  while (text.endsWith(QLatin1Char('.'))) text.chop(1);
  // A zone index ("fe80::1%lo", "%25lo" in a URL) names an interface of this machine; the
  // address before it decides.
  const qsizetype zone = text.indexOf(QLatin1Char('%'));
  if (zone >= 0) text.truncate(zone);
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
  auto embeddedV4 = [&raw] {
    return (quint32(raw[12]) << 24) | (quint32(raw[13]) << 16) | (quint32(raw[14]) << 8) | quint32(raw[15]);
  };
  // ::ffff:a.b.c.d (mapped) and 64:ff9b::a.b.c.d (the well-known NAT64 prefix, how an IPv6-only
  // network reaches IPv4 sites) are as public as the IPv4 address they carry.
  static constexpr V6Range mapped{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, 96};
  static constexpr V6Range nat64{{0x00, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0}, 96};
  if (_inV6Range(raw, mapped) || _inV6Range(raw, nat64)) return _isPublicIpv4(embeddedV4());
  for (const V6Range& r : kRefusedV6)
    if (_inV6Range(raw, r)) return false;
  return true;
}

bool UrlGuard::isOwnAddress(const QHostAddress& address) {
  QHostAddress plain = address;
  plain.setScopeId(QString());
  bool mappedOk = false;
  const quint32 v4 = plain.toIPv4Address(&mappedOk);
  for (QHostAddress own : QNetworkInterface::allAddresses()) {
    own.setScopeId(QString());
    if (own == plain) return true;
    if (mappedOk && own.protocol() == QAbstractSocket::IPv4Protocol && own.toIPv4Address() == v4) return true;
  }
  return false;
}

bool UrlGuard::isReachableForOutsideContent(const QHostAddress& address) {
  return isPublicAddress(address) && !isOwnAddress(address);
}

bool UrlGuard::isLookupName(const QString& host) {
  if (host.isEmpty() || host.size() > 253) return false;
  for (const QChar c : host) {
    const char16_t u = c.unicode();
    const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
                    u == '.' || u == '_';
    if (!ok) return false;
  }
  // A text that reads as an address is never a name: looking it up would ask the network about
  // an address (a reverse lookup) instead of connecting to it.
  return !numericHost(host);
}

bool UrlGuard::isAllowedTarget(const QUrl& url) {
  if (!isSafeUrl(url)) return false;
  QString host = url.host().toLower();
  while (host.endsWith(QLatin1Char('.'))) host.chop(1);
  if (host.isEmpty() || host == QLatin1String("localhost") ||
      host.endsWith(QLatin1String(".localhost")))
    return false;
  if (const auto address = numericHost(host)) return isPublicAddress(*address);
  // Anything else must be a name a resolver can be asked about.
  return isLookupName(url.host(QUrl::EncodeUnicode));
}
