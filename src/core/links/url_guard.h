#pragma once

#include <QHostAddress>
#include <QString>
#include <QUrl>

#include <optional>

// Checks for addresses that the app fetches on behalf of outside content (link previews of URLs
// found in memos from peers, images named by web pages). A page or a peer must not make this
// device talk to itself, to the local network or to the mesh network.
class UrlGuard {
 public:
  // The quick check on the URL's text: scheme http or https, a non-empty host that is not
  // "localhost", "127.0.0.1" or "::1", and a four-label numeric host outside 0/8, 10/8,
  // 172.16/12, 192.168/16 and 169.254/16. Names pass; they are checked again once resolved.
  static bool isSafeUrl(const QUrl& url);

  // Whether a connection to `address` may be made for outside content: refuses unspecified,
  // loopback, private (10/8, 172.16/12, 192.168/16), carrier-grade NAT and mesh (100.64/10),
  // link-local, unique-local and site-local IPv6, multicast, the reserved 240/4 and broadcast,
  // 0/8, and IPv6 forms that carry such an IPv4 address (mapped, compatible, NAT64, 6to4).
  static bool isPublicAddress(const QHostAddress& address);

  // The address a numeric host stands for ("10.0.0.1", "[::1]", "::ffff:7f00:1"); none for names.
  // QUrl already turns short, hexadecimal and octal IPv4 forms ("0x7f.1", "2130706433") into
  // dotted decimal; this reads both.
  static std::optional<QHostAddress> numericHost(const QString& host);

  // isSafeUrl, and a numeric host must be a public address. Names still need resolving.
  static bool isAllowedTarget(const QUrl& url);
};
