/*
 * Checks how UrlGuard judges URLs, hosts and addresses. A table runs each URL through both the
 * quick text check (isSafeUrl) and the full target check (isAllowedTarget). Further tests cover
 * isPublicAddress against special-purpose ranges and their neighbours, and the refusal of this
 * machine's own addresses. The rest cover how numericHost and isLookupName tell address literals
 * from names, and how the text check reads hex and signed labels. In every table row, a URL that
 * isAllowedTarget accepts also passes isSafeUrl, so the text check is only ever the looser of the
 * two.
 */
#include "core/links/url_guard.h"

#include <gtest/gtest.h>

#include <QNetworkInterface>

namespace {

// One table row: the URL as UTF-8 text and the result expected from each of the two checks.
struct GuardCase {
  const char* url;
  bool textCheck;  // UrlGuard::isSafeUrl
  bool allowed;    // UrlGuard::isAllowedTarget
};

// The fixture holds no state. Each row of the table becomes its own test instance.
class UrlGuardTable : public ::testing::TestWithParam<GuardCase> {};

TEST_P(UrlGuardTable, Decides) {
  // The URL is parsed once and fed to both checks, so both judge the same parsed host. The row's
  // URL is streamed into each failure so the failing row can be found.
  const QUrl url(QString::fromUtf8(GetParam().url));
  EXPECT_EQ(UrlGuard::isSafeUrl(url), GetParam().textCheck) << GetParam().url;
  EXPECT_EQ(UrlGuard::isAllowedTarget(url), GetParam().allowed) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Table, UrlGuardTable,
    ::testing::Values(
        // The quick text check.
        GuardCase{"https://example.com/a", true, true}, GuardCase{"HTTP://Example.COM", true, true},
        GuardCase{"ftp://example.com/", false, false}, GuardCase{"file:///etc/passwd", false, false},
        GuardCase{"javascript:alert(1)", false, false}, GuardCase{"http:///path", false, false},
        GuardCase{"http://localhost/", false, false}, GuardCase{"http://LOCALHOST:8080/", false, false},
        GuardCase{"http://127.0.0.1/", false, false}, GuardCase{"http://[::1]/", false, false},
        GuardCase{"http://10.1.2.3/", false, false}, GuardCase{"http://172.20.0.1/", false, false},
        GuardCase{"http://172.16.0.1/", false, false}, GuardCase{"http://172.31.255.255/", false, false},
        GuardCase{"http://192.168.1.1/", false, false}, GuardCase{"http://169.254.0.1/", false, false},
        GuardCase{"http://0.1.2.3/", false, false}, GuardCase{"http://172.32.0.1/", true, true},
        GuardCase{"http://172.15.0.1/", true, true}, GuardCase{"http://8.8.8.8/", true, true},
        GuardCase{"http://[2001:4860:4860::8888]/", true, true},
        // Forms only the address check catches: other loopback numbers, odd numeric spellings
        // (QUrl rewrites them to dotted decimal), trailing dots and sub-names of localhost.
        GuardCase{"http://127.0.0.2/", true, false}, GuardCase{"http://0x7f.1/", false, false},
        GuardCase{"http://2130706433/", false, false}, GuardCase{"http://127.1/", false, false},
        GuardCase{"http://0177.0.0.1/", false, false}, GuardCase{"http://0x0A.0.0.1/", false, false},
        GuardCase{"http://167772161/", false, false}, GuardCase{"http://localhost./", true, false},
        GuardCase{"http://app.localhost/", true, false},
        GuardCase{"http://[::ffff:127.0.0.1]/", true, false},
        GuardCase{"http://[::ffff:7f00:1]/", true, false},
        GuardCase{"http://[::ffff:10.0.0.1]/", true, false},
        GuardCase{"http://[::ffff:8.8.8.8]/", true, true}, GuardCase{"http://[::127.0.0.1]/", true, false},
        GuardCase{"http://[64:ff9b::7f00:1]/", true, false}, GuardCase{"http://[2002:c0a8:101::]/", true, false},
        // Carrier-grade NAT: the mesh network's own range.
        GuardCase{"http://100.64.0.7/", true, false}, GuardCase{"http://100.127.255.255/", true, false},
        GuardCase{"http://100.63.255.255/", true, true}, GuardCase{"http://100.128.0.1/", true, true},
        // Unspecified, multicast, reserved, broadcast.
        GuardCase{"http://0.0.0.0/", false, false}, GuardCase{"http://[::]/", true, false},
        GuardCase{"http://224.0.0.251/", true, false}, GuardCase{"http://239.255.255.250/", true, false},
        GuardCase{"http://240.0.0.1/", true, false}, GuardCase{"http://255.255.255.255/", true, false},
        // IPv6 local ranges.
        GuardCase{"http://[fe80::1]/", true, false}, GuardCase{"http://[febf::1]/", true, false},
        GuardCase{"http://[fc00::1]/", true, false}, GuardCase{"http://[fd12:3456::1]/", true, false},
        GuardCase{"http://[ff02::1]/", true, false}, GuardCase{"http://[fec0::1]/", true, false},
        // Zone indexes and trailing dots on literals.
        GuardCase{"http://[fe80::1%25lo]/", true, false}, GuardCase{"http://[fe80::1%25eth0]:8080/", true, false},
        GuardCase{"http://192.0.2.2./", true, false}, GuardCase{"http://8.8.8.8./", true, true}));

// Every IANA special-purpose range of both registries, with public neighbours on each side that
// must still pass.
TEST(UrlGuardAddresses, SpecialPurposeRangesAndTheirNeighbours) {
  const char* refused[] = {
      "0.0.0.0", "0.255.255.255", "10.0.0.0", "10.255.255.255", "100.64.0.0", "100.127.255.255", "127.0.0.1",
      "127.255.255.254", "169.254.0.0", "169.254.255.255", "172.16.0.0", "172.31.255.255", "192.0.0.0",
      "192.0.0.9", "192.0.0.170", "192.0.0.255", "192.0.2.0", "192.0.2.2", "192.0.2.255", "192.31.196.1",
      "192.52.193.1", "192.88.99.1", "192.168.0.1", "192.168.255.255", "192.175.48.1", "198.18.0.0",
      "198.19.255.255", "198.51.100.0", "198.51.100.255", "203.0.113.0", "203.0.113.255", "224.0.0.1",
      "239.255.255.255", "240.0.0.1", "255.255.255.255",
      "::", "::1", "::8.8.8.8", "::ffff:192.0.2.1", "::ffff:10.1.2.3", "64:ff9b::c000:201", "64:ff9b:1::1",
      "100::", "100::ffff:ffff:ffff:ffff", "100:0:0:1::1", "2001::", "2001::1", "2001:1::1", "2001:2::1",
      "2001:3::1", "2001:4:112::1", "2001:10::1", "2001:20::1", "2001:30::1", "2001:1ff:ffff::1", "2001:db8::",
      "2001:db8:ffff::1", "2002::", "2002:808:808::1", "2620:4f:8000::1", "3fff::1", "3fff:fff:ffff::1",
      "5f00::1", "fc00::1", "fdff::1", "fe80::1", "febf::1", "fec0::1", "ff02::1", "ff0e::1",
  };
  const char* passed[] = {
      "1.0.0.0", "9.255.255.255", "11.0.0.0", "100.63.255.255", "100.128.0.0", "126.255.255.255",
      "128.0.0.0", "169.253.255.255", "169.255.0.0", "172.15.255.255", "172.32.0.0", "191.255.255.255",
      "192.0.1.255", "192.0.3.0", "192.31.195.255", "192.31.197.0", "192.52.192.255", "192.52.194.0",
      "192.88.98.255", "192.88.100.0", "192.167.255.255", "192.169.0.0", "192.175.47.255", "192.175.49.0",
      "198.17.255.255", "198.20.0.0", "198.51.99.255", "198.51.101.0", "203.0.112.255", "203.0.114.0",
      "223.255.255.255", "8.8.8.8",
      "::ffff:8.8.8.8", "64:ff9b::808:808", "100:0:0:2::1", "2001:200::1", "2001:4860:4860::8888",
      "2001:db7:ffff::1", "2001:db9::1", "2003::1", "2620:4f:7fff::1", "2620:4f:8001::1", "3fff:1000::1",
      "5eff::1", "5f01::1", "fbff::1", "fe00::1",
  };
  // The lists are plain ASCII, so Latin-1 conversion is enough. Each failure names the address it
  // was testing.
  for (const char* a : refused) EXPECT_FALSE(UrlGuard::isPublicAddress(QHostAddress(QString::fromLatin1(a)))) << a;
  for (const char* a : passed) EXPECT_TRUE(UrlGuard::isPublicAddress(QHostAddress(QString::fromLatin1(a)))) << a;
}

// The loop covers whatever addresses the host reports, so what it checks varies by machine. Every
// own address is refused for outside content, even one that would otherwise be public.
TEST(UrlGuardAddresses, ThisMachinesOwnAddressesAreRefused) {
  for (const QHostAddress& own : QNetworkInterface::allAddresses()) {
    EXPECT_TRUE(UrlGuard::isOwnAddress(own)) << own.toString().toStdString();
    EXPECT_FALSE(UrlGuard::isReachableForOutsideContent(own)) << own.toString().toStdString();
  }
  // A public address that is not the machine's own still passes, so the refusal above is not a
  // blanket "no".
  EXPECT_TRUE(UrlGuard::isReachableForOutsideContent(QHostAddress(QStringLiteral("8.8.8.8"))));
}

TEST(UrlGuardNumericHost, LiteralsAreNeverNames) {
  // numericHost accepts a bracketed IPv6 literal, a zone index, a trailing dot and an IPv4-mapped
  // form. Any literal it accepts must also be rejected by isLookupName.
  for (const char* literal : {"1.2.3.4", "[2001:db8::1]", "fe80::1%lo", "1.2.3.4.", "::ffff:1.2.3.4"}) {
    EXPECT_TRUE(UrlGuard::numericHost(QString::fromLatin1(literal))) << literal;
    EXPECT_FALSE(UrlGuard::isLookupName(QString::fromLatin1(literal))) << literal;
  }
  // Punycode labels, hyphens and underscores still count as names that can be looked up.
  for (const char* name : {"example.com", "xn--3e0b707e.kr", "a-b.c_d.test"})
    EXPECT_TRUE(UrlGuard::isLookupName(QString::fromLatin1(name))) << name;
  // An empty string, a space, a percent sign or a backslash makes a host unfit for lookup.
  for (const char* odd : {"", "a b.com", "a%25b.com", "exa\\mple.com"})
    EXPECT_FALSE(UrlGuard::isLookupName(QString::fromLatin1(odd))) << odd;
}

TEST(UrlGuardLabels, ReadsSignAndHexLikeTheTextCheck) {
  // QUrl keeps these as names, so the label reading of the text check decides.
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  // Each host's first label reads as a private prefix: "0x0a" as hex 10, "+10" as signed 10, and
  // "192.168" literally. So the text check must refuse each one even though QUrl keeps it as a
  // name.
  for (const char* host : {"0x0a.b.c.d", "+10.x.y.z", "192.168.a.b"}) {
    url.setHost(QString::fromLatin1(host), QUrl::TolerantMode);
    // Hosts that QUrl drops are skipped rather than failed, so only names QUrl keeps are judged.
    if (url.host().isEmpty()) continue;  // QUrl refused the name
    EXPECT_FALSE(UrlGuard::isSafeUrl(url)) << host;
  }
  url.setHost(QStringLiteral("ten.b.c.d"));
  // A label that spells a number in words is not read as one, so the host passes.
  EXPECT_TRUE(UrlGuard::isSafeUrl(url));
}

TEST(UrlGuardNumericHost, NamesAreNotAddresses) {
  EXPECT_FALSE(UrlGuard::numericHost(QStringLiteral("example.com")));
  // "cafe" consists only of hex digits, yet it is still not taken as an address.
  EXPECT_FALSE(UrlGuard::numericHost(QStringLiteral("cafe")));
  // Brackets are stripped before parsing, so the result equals the bare address.
  EXPECT_EQ(UrlGuard::numericHost(QStringLiteral("[::1]")), QHostAddress(QStringLiteral("::1")));
  EXPECT_EQ(UrlGuard::numericHost(QStringLiteral("10.0.0.1")), QHostAddress(QStringLiteral("10.0.0.1")));
}

}  // namespace
