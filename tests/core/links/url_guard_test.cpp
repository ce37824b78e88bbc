#include "core/links/url_guard.h"

#include <gtest/gtest.h>

namespace {

struct GuardCase {
  const char* url;
  bool textCheck;  // UrlGuard::isSafeUrl
  bool allowed;    // UrlGuard::isAllowedTarget
};

class UrlGuardTable : public ::testing::TestWithParam<GuardCase> {};

TEST_P(UrlGuardTable, Decides) {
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
        GuardCase{"http://[ff02::1]/", true, false}, GuardCase{"http://[fec0::1]/", true, false}));

TEST(UrlGuardLabels, ReadsSignAndHexLikeTheTextCheck) {
  // QUrl keeps these as names, so the label reading of the text check decides.
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  for (const char* host : {"0x0a.b.c.d", "+10.x.y.z", "192.168.a.b"}) {
    url.setHost(QString::fromLatin1(host), QUrl::TolerantMode);
    if (url.host().isEmpty()) continue;  // QUrl refused the name
    EXPECT_FALSE(UrlGuard::isSafeUrl(url)) << host;
  }
  url.setHost(QStringLiteral("ten.b.c.d"));
  EXPECT_TRUE(UrlGuard::isSafeUrl(url));
}

TEST(UrlGuardNumericHost, NamesAreNotAddresses) {
  EXPECT_FALSE(UrlGuard::numericHost(QStringLiteral("example.com")));
  EXPECT_FALSE(UrlGuard::numericHost(QStringLiteral("cafe")));
  EXPECT_EQ(UrlGuard::numericHost(QStringLiteral("[::1]")), QHostAddress(QStringLiteral("::1")));
  EXPECT_EQ(UrlGuard::numericHost(QStringLiteral("10.0.0.1")), QHostAddress(QStringLiteral("10.0.0.1")));
}

}  // namespace
