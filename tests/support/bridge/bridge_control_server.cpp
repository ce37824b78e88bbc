/*
 * Runs a small HTTP server on loopback, on a thread of its own, for bridge registrations. start
 * binds an ephemeral port, creates a wake pipe and starts serve. serve accepts one connection at a
 * time; answer reads one request through readRequest, hands the body of a registration POST to the
 * registry and writes one reply, and then the socket is closed. The destructor writes to the wake
 * pipe so serve returns, joins the thread and closes the descriptors. The registry is the state
 * shared with test code, and it locks itself.
 */
#include "support/bridge/bridge_control_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <cerrno>

namespace {

// A request larger than 64 KiB is treated as malformed.
constexpr int kRequestCap = 64 * 1024;
// Each wait for more bytes gives up after 5 s of silence.
constexpr int kReadTimeoutMs = 5000;

// Reads one HTTP request: head and a body of Content-Length bytes. Empty when it is malformed.
QByteArray readRequest(int fd, QByteArray* body) {
  QByteArray data;
  char buf[4096];
  qsizetype headEnd = -1;
  qsizetype wanted = -1;
  while (data.size() < kRequestCap) {
    pollfd p{fd, POLLIN, 0};
    // A timeout, a poll error or the peer closing gives an empty result.
    if (poll(&p, 1, kReadTimeoutMs) != 1) return {};
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return {};
    data.append(buf, n);
    if (headEnd < 0) {
      // The head is parsed once, when the blank line first arrives.
      headEnd = data.indexOf("\r\n\r\n");
      if (headEnd < 0) continue;
      // Without Content-Length, the body is taken as empty.
      wanted = 0;
      for (const QByteArray& line : data.left(headEnd).split('\n')) {
        const QByteArray l = line.trimmed().toLower();
        // Header names are matched without regard to case; 15 is the length of content-length:.
        if (l.startsWith("content-length:")) wanted = l.mid(15).trimmed().toInt();
      }
    }
    // Example: the head ends at 100 and Content-Length is 20, so the request is complete once data
    // holds 124 bytes. Any bytes beyond that are dropped.
    if (data.size() - (headEnd + 4) >= wanted) {
      *body = data.mid(headEnd + 4, wanted);
      return data.left(headEnd);
    }
  }
  return {};
}

void sendAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE; a failed send simply stops.
    const ssize_t n = send(fd, bytes.constData() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += n;
  }
}

}  // namespace

BridgeControlServer::BridgeControlServer() = default;

BridgeControlServer::~BridgeControlServer() {
  // Only a started server has a thread. The byte on the wake pipe makes the poll in serve return.
  if (thread_.joinable()) {
    const char c = 1;
    [[maybe_unused]] ssize_t ignored = write(wake_[1], &c, 1);
    thread_.join();
  }
  if (listenFd_ >= 0) close(listenFd_);
  for (int fd : wake_) {
    if (fd >= 0) close(fd);
  }
}

bool BridgeControlServer::start() {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port zero lets the system pick the port; getsockname then reads back the one it chose.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listenFd_, 16) != 0 || getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      pipe2(wake_, O_CLOEXEC) != 0) {
    return false;
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
  return true;
}

QString BridgeControlServer::url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

void BridgeControlServer::serve() {
  for (;;) {
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      // An interrupted poll is retried; any other poll error ends serving.
      if (errno == EINTR) continue;
      return;
    }
    // The wake pipe takes priority over a pending connection.
    if (p[1].revents) return;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Connections are served one after another on this thread, and each is closed after its reply.
    answer(fd);
    close(fd);
  }
}

void BridgeControlServer::answer(int fd) {
  QByteArray body;
  const QByteArray head = readRequest(fd, &body);
  const QByteArray requestLine = head.left(head.indexOf("\r\n"));
  const QList<QByteArray> parts = requestLine.split(' ');
  MeshControlRegistry::Answer a{404, R"({"error":"not found"})"};
  // Only a POST whose path ends in /machine/register reaches the registry; everything else gets
  // 404.
  if (parts.size() >= 2 && parts[0] == "POST" && parts[1].endsWith("/machine/register")) {
    a = registry_.registerNode(body);
  }
  // The reason phrase is OK for 200 and Error for anything else. Connection: close matches closing
  // the socket after each reply.
  QByteArray reply = "HTTP/1.1 " + QByteArray::number(a.status) + (a.status == 200 ? " OK" : " Error") +
                     "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(a.body.size()) +
                     "\r\nConnection: close\r\n\r\n" + a.body;
  sendAll(fd, reply);
}
