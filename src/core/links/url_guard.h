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

  // Whether `address` lies outside every range that outside content must not reach: the whole
  // IANA special-purpose registries of IPv4 and IPv6 (private, shared/CGNAT and the mesh range,
  // loopback, link-local, documentation, benchmarking, protocol assignments, 6to4, discard, ...),
  // multicast, reserved and broadcast. Mapped (::ffff:0:0/96) and NAT64 (64:ff9b::/96) addresses
  // are judged by the IPv4 address they carry.
  static bool isPublicAddress(const QHostAddress& address);
  // Whether `address` is one of this machine's own interface addresses.
  static bool isOwnAddress(const QHostAddress& address);
  // isPublicAddress and not this machine's own: the default for fetches of outside content.
  static bool isReachableForOutsideContent(const QHostAddress& address);

  // Whether `host` (ASCII form) is a name to ask a resolver about: letters, digits, "-", "." and
  // "_" only, and nothing that reads as an IP address.
  static bool isLookupName(const QString& host);

  // The address a numeric host stands for ("10.0.0.1", "[::1]", "::ffff:7f00:1", "fe80::1%lo",
  // "1.2.3.4."); none for names.
  // QUrl already turns short, hexadecimal and octal IPv4 forms ("0x7f.1", "2130706433") into
  // dotted decimal; this reads both.
  static std::optional<QHostAddress> numericHost(const QString& host);

  // isSafeUrl, and a numeric host must be a public address, anything else a lookup name. Names
  // still need resolving.
  static bool isAllowedTarget(const QUrl& url);
};
