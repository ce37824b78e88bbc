/* A stand-in for the mesh bridge library, for tests and for trying sync on one machine.
 *
 * It offers the bridge's C functions over plain TCP on loopback. Each node has its own loopback
 * address 127.A.B.C, picked at random when it first comes up and kept in its state folder with
 * the node id that the control server gave it, so that several nodes (in one process or in
 * several, in test programs running side by side) can each listen on the same port. A node's
 * IPv6 form is the prefix fd7a:115c:a1e0:ab12:: followed by the four bytes of its IPv4 address;
 * Dial maps it back.
 *
 * Up registers the node with the control server: "POST <control>/register" with {"authKey",
 * "hostname", "nodeId" (once known), "ipAddresses"}; the answer 200 {"nodeId", "tailnet"} names
 * the node and its account's mesh, any other status fails Up with the answer's "error" text.
 * Close tells the server "POST <control>/down" {"authKey", "nodeId"}, without waiting.
 *
 * Streams begin with a short handshake that carries the dialling node's account: a listener
 * drops a connection from another account, so Dial refuses nodes of another account.
 *
 * Handles are never reused; every function is thread-safe; a stale handle gives -1.
 * Knobs (environment, read on every call):
 *   TAVIO_BRIDGE_MAX_IO      the largest count one Read or Write moves
 *   TAVIO_BRIDGE_PAUSE_AFTER after this many bytes written on a stream, Write pauses once ...
 *   TAVIO_BRIDGE_PAUSE_MS    ... for this many milliseconds
 */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stddef.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

/* Default visibility keeps these functions exported from the shared library. */
#define EXPORT __attribute__((visibility("default")))

/* Every lookup checks a handle's kind, so a stream handle passed to a node function gets -1, the
   same as a stale handle. */
enum { KIND_NODE = 1, KIND_LISTENER = 2, KIND_STREAM = 3 };
/* Each timeout bounds one whole exchange: its deadline is set once and shared by every wait within
   it. */
enum { DIAL_TIMEOUT_MS = 5000, CONTROL_TIMEOUT_MS = 5000, HANDSHAKE_TIMEOUT_MS = 5000 };

/* The dialling side sends this text, its account and a newline. The listener answers OK or NO on a
   line of its own. */
static const char kHandshakeMagic[] = "TAVIO-STANDIN/1 ";
static const uint8_t kV6Prefix[12] = {0xfd, 0x7a, 0x11, 0x5c, 0xa1, 0xe0, 0xab, 0x12, 0, 0, 0, 0};

/* A common header placed first in node, listener and stream, so a pointer to any of them converts
   to an object pointer and back. destroy runs once, when refs drops to zero. closed is set when
   the object leaves the table, and it stops acquire from handing the object out again. */
typedef struct object {
  int64_t handle;
  int kind;
  int refs;    /* the table's reference plus one per call in progress */
  int closed;
  void (*destroy)(struct object*);
} object;

/* The setting strings are heap copies owned by the node. Up writes ip4, node_id, account, error
   and up under g_lock, and other calls read them under it. */
typedef struct node {
  object base;
  char* dir;
  char* hostname;
  char* control;
  char* auth_key;
  int up;
  struct in_addr ip4;
  char node_id[128];
  char account[128];
  char error[1024];
} node;

/* node holds the owning node's handle, not a pointer, so Close can find its children by handle.
   close_listener_object writes to wake to break a blocked Accept out of poll. */
typedef struct listener {
  object base;
  int64_t node;
  int fd;
  int wake[2];
} listener;

/* written counts the bytes sent, for the pause knob; paused makes that pause happen at most once
   per stream. */
typedef struct stream {
  object base;
  int64_t node;
  int fd;
  uint64_t written;
  int paused;
} stream;

/* Guards the table, every refs count and the mutable fields of each node. */
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
/* The counter only increases and starts at 1, so a handle is never reused and neither 0 nor -1
   names an object. */
static int64_t g_next_handle = 1;
static object** g_table = NULL;
static size_t g_count = 0, g_cap = 0;

/* ---- handle table ---------------------------------------------------------------------- */

static int64_t table_add(object* o) {
  /* Capacity doubles from 16. On allocation failure the object is not added and -1 is returned,
     with the caller still owning the object. */
  pthread_mutex_lock(&g_lock);
  if (g_count == g_cap) {
    size_t cap = g_cap ? g_cap * 2 : 16;
    object** grown = realloc(g_table, cap * sizeof *grown);
    if (!grown) {
      pthread_mutex_unlock(&g_lock);
      return -1;
    }
    g_table = grown;
    g_cap = cap;
  }
  o->handle = g_next_handle++;
  o->refs = 1;
  g_table[g_count++] = o;
  pthread_mutex_unlock(&g_lock);
  return o->handle;
}

/* Under g_lock. */
static size_t table_index(int64_t handle, int kind) {
  /* Linear search; a handle found with another kind counts as not found. */
  for (size_t i = 0; i < g_count; ++i) {
    if (g_table[i]->handle == handle) return g_table[i]->kind == kind ? i : (size_t)-1;
  }
  return (size_t)-1;
}

/* A counted reference to a live object of that kind, or NULL. */
static object* acquire(int64_t handle, int kind) {
  object* o = NULL;
  pthread_mutex_lock(&g_lock);
  size_t i = table_index(handle, kind);
  /* A closed object is not handed out, even while calls in progress still hold it. */
  if (i != (size_t)-1 && !g_table[i]->closed) {
    o = g_table[i];
    ++o->refs;
  }
  pthread_mutex_unlock(&g_lock);
  return o;
}

static void release(object* o) {
  pthread_mutex_lock(&g_lock);
  /* destroy runs outside the lock because it closes descriptors and frees memory. Whoever releases
     last, the table or a call in progress, runs it. */
  int last = --o->refs == 0;
  pthread_mutex_unlock(&g_lock);
  if (last) o->destroy(o);
}

/* Takes the object out of the table (its handle goes stale) and marks it closed. Returns it
   with the table's reference still held, or NULL when the handle is stale. */
static object* table_remove(int64_t handle, int kind) {
  /* The last entry is swapped into the hole to keep the array dense, so order is not kept. */
  object* o = NULL;
  pthread_mutex_lock(&g_lock);
  size_t i = table_index(handle, kind);
  if (i != (size_t)-1) {
    o = g_table[i];
    o->closed = 1;
    g_table[i] = g_table[--g_count];
  }
  pthread_mutex_unlock(&g_lock);
  return o;
}

/* ---- small helpers --------------------------------------------------------------------- */

static long env_long(const char* name, long fallback) {
  const char* v = getenv(name);
  /* Empty, non-numeric, partly numeric or non-positive values give the fallback; "4096x" and "0"
     both do. */
  if (!v || !*v) return fallback;
  char* end = NULL;
  long n = strtol(v, &end, 10);
  return (end && *end == 0 && n > 0) ? n : fallback;
}

static int64_t now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  /* Monotonic milliseconds, so wall-clock changes do not move deadlines. */
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

/* NULL stays NULL, which clears a setting. */
static char* copy_text(const uint8_t* text) { return text ? strdup((const char*)text) : NULL; }

static void wipe_free(char* s) {
  if (!s) return;
  /* Secrets are zeroed before their memory is freed. */
  explicit_bzero(s, strlen(s));
  free(s);
}

static int32_t put_text(uint8_t* buf, int32_t cap, const char* text) {
  /* Copies at most cap bytes with no terminator and returns the count copied. A null buffer, a cap
     below 1 or no text gives 0. */
  if (!buf || cap < 1 || !text) return 0;
  size_t n = strlen(text);
  if (n > (size_t)cap) n = (size_t)cap;
  memcpy(buf, text, n);
  return (int32_t)n;
}

static void set_error(node* n, const char* fmt, const char* detail) {
  pthread_mutex_lock(&g_lock);
  /* fmt takes at most one %s, filled with detail or with an empty string. */
  snprintf(n->error, sizeof n->error, fmt, detail ? detail : "");
  pthread_mutex_unlock(&g_lock);
}

static void format_ips(struct in_addr ip4, char* out, size_t cap) {
  char v4[INET_ADDRSTRLEN], v6[INET6_ADDRSTRLEN];
  struct in6_addr six;
  memcpy(six.s6_addr, kV6Prefix, 12);
  memcpy(six.s6_addr + 12, &ip4.s_addr, 4);
  inet_ntop(AF_INET, &ip4, v4, sizeof v4);
  inet_ntop(AF_INET6, &six, v6, sizeof v6);
  /* The result is "v4,v6", where the v6 form is the prefix followed by the four IPv4 bytes. */
  snprintf(out, cap, "%s,%s", v4, v6);
}

/* Waits until fd is ready for `events` or the deadline passes. 1 ready, 0 timed out, -1 error. */
static int wait_fd(int fd, short events, int64_t deadline) {
  for (;;) {
    /* The remaining time is recomputed on each pass, so an interrupted poll never extends the
       deadline. */
    int64_t left = deadline - now_ms();
    if (left <= 0) return 0;
    struct pollfd p = {fd, events, 0};
    int r = poll(&p, 1, (int)left);
    /* This is an error only when the descriptor reports an error or is invalid without also being
       ready. A hang-up counts as ready, so the following read sees the end. */
    if (r > 0) return (p.revents & (POLLERR | POLLNVAL)) && !(p.revents & events) ? -1 : 1;
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

static int send_all(int fd, const char* data, size_t size, int64_t deadline) {
  while (size > 0) {
    if (wait_fd(fd, POLLOUT, deadline) != 1) return -1;
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    /* A would-block or an interrupt goes back to waiting for writability. */
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return -1;
    data += n;
    size -= (size_t)n;
  }
  return 0;
}

/* Reads one line ending in "\n" (at most cap-1 bytes) before the deadline. */
static int recv_line(int fd, char* out, size_t cap, int64_t deadline) {
  /* Reads one byte at a time so nothing after the newline is taken from the socket, because stream
     data follows the handshake line on the same connection. The newline is not stored, and a line
     that does not fit fails. */
  size_t len = 0;
  while (len + 1 < cap) {
    if (wait_fd(fd, POLLIN, deadline) != 1) return -1;
    char c;
    ssize_t n = recv(fd, &c, 1, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return -1;
    if (c == '\n') {
      out[len] = 0;
      return 0;
    }
    out[len++] = c;
  }
  return -1;
}

/* Connects a non-blocking socket before the deadline. 0 on success. */
static int connect_before(int fd, const struct sockaddr* addr, socklen_t len, int64_t deadline) {
  if (connect(fd, addr, len) == 0) return 0;
  /* Only EINPROGRESS is waited on; SO_ERROR then tells whether the connection was made. */
  if (errno != EINPROGRESS) return -1;
  if (wait_fd(fd, POLLOUT, deadline) != 1) return -1;
  int err = 0;
  socklen_t el = sizeof err;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &el) != 0 || err != 0) return -1;
  return 0;
}

static void set_blocking(int fd, int blocking) {
  int flags = fcntl(fd, F_GETFL, 0);
  /* Streams are switched to blocking after the handshake, so Read and Write block like ordinary
     socket calls. */
  fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}

/* ---- a very small JSON and HTTP client for the control server --------------------------- */

static void json_escape(const char* in, char* out, size_t cap) {
  size_t o = 0;
  for (; in && *in && o + 7 < cap; ++in) {
    unsigned char c = (unsigned char)*in;
    if (c == '"' || c == '\\') {
      out[o++] = '\\';
      out[o++] = (char)c;
    } else if (c < 0x20) {
      o += (size_t)snprintf(out + o, cap - o, "\\u%04x", c);
    } else {
      out[o++] = (char)c;
    }
  }
  out[o] = 0;
}

/* The text member `key` of a flat JSON object, unescaped (\" \\ \/ only). 0 when found. */
static int json_text(const char* json, const char* key, char* out, size_t cap) {
  char pattern[64];
  snprintf(pattern, sizeof pattern, "\"%s\"", key);
  /* Takes the first occurrence of the quoted key anywhere in the text. */
  const char* p = strstr(json, pattern);
  if (!p) return -1;
  p += strlen(pattern);
  while (*p == ' ' || *p == ':') ++p;
  if (*p != '"') return -1;
  ++p;
  size_t o = 0;
  for (; *p && *p != '"' && o + 1 < cap; ++p) {
    /* A backslash is dropped and the next character kept as it is, so \n yields n. */
    if (*p == '\\' && p[1]) ++p;
    out[o++] = *p;
  }
  out[o] = 0;
  /* Also -1 when cap was reached before the closing quote. */
  return *p == '"' ? 0 : -1;
}

/* POSTs the body to http://host:port<path><suffix>. Returns the status and fills `body`. */
static int http_post(const char* url, const char* suffix, const char* payload, char* body, size_t cap,
                     char* failure, size_t failure_cap) {
  const char* p = url;
  if (strncmp(p, "http://", 7) != 0) {
    snprintf(failure, failure_cap, "control address is not http://");
    return -1;
  }
  p += 7;
  char host[256] = {0};
  size_t h = 0;
  while (*p && *p != ':' && *p != '/' && h + 1 < sizeof host) host[h++] = *p++;
  int port = 80;
  /* The default port is 80; strtol moves p past the digits to the path. */
  if (*p == ':') port = (int)strtol(p + 1, (char**)&p, 10);
  const char* path = *p == '/' ? p : "";
  size_t plen = strlen(path);
  while (plen > 0 && path[plen - 1] == '/') --plen;

  struct sockaddr_in addr = {0};
  addr.sin_family = AF_INET;
  addr.sin_port = htons((uint16_t)port);
  /* Only an IPv4 literal or localhost is accepted; no name lookup is made. */
  if (strcmp(host, "localhost") == 0) strcpy(host, "127.0.0.1");
  if (inet_pton(AF_INET, host, &addr.sin_addr) != 1) {
    snprintf(failure, failure_cap, "control host must be a loopback address: %s", host);
    return -1;
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  /* A single 5 s deadline covers the connect, the send and the whole reply. */
  int64_t deadline = now_ms() + CONTROL_TIMEOUT_MS;
  if (connect_before(fd, (struct sockaddr*)&addr, sizeof addr, deadline) != 0) {
    snprintf(failure, failure_cap, "control server unreachable: %s", strerror(errno));
    close(fd);
    return -1;
  }
  char head[1024];
  int hn = snprintf(head, sizeof head,
                    "POST %.*s%s HTTP/1.1\r\nHost: %s:%d\r\nContent-Type: application/json\r\n"
                    "Content-Length: %zu\r\nConnection: close\r\n\r\n",
                    (int)plen, path, suffix, host, port, strlen(payload));
  if (send_all(fd, head, (size_t)hn, deadline) != 0 || send_all(fd, payload, strlen(payload), deadline) != 0) {
    snprintf(failure, failure_cap, "control server write failed");
    close(fd);
    return -1;
  }
  char reply[16384];
  size_t len = 0;
  /* Reading stops at end of stream, at the deadline, when the buffer is full or once the answer is
     complete. */
  for (;;) {
    if (wait_fd(fd, POLLIN, deadline) != 1) break;
    ssize_t n = recv(fd, reply + len, sizeof reply - 1 - len, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) break;
    len += (size_t)n;
    if (len + 1 >= sizeof reply) break;
    /* The answer is complete once its head and Content-Length bytes of body are in. */
    reply[len] = 0;
    const char* end = strstr(reply, "\r\n\r\n");
    if (end) {
      const char* cl = strcasestr(reply, "\r\ncontent-length:");
      /* 17 is the length of \r\ncontent-length:. Example: with the blank line at offset 60 and
         Content-Length 10, the answer is complete at 74 bytes. */
      if (cl && cl < end && (size_t)(end + 4 - reply) + strtoul(cl + 17, NULL, 10) <= len) break;
    }
  }
  close(fd);
  reply[len] = 0;
  int status = 0;
  /* Any HTTP/1.x status line is accepted; without one the call fails even if some bytes arrived. */
  if (sscanf(reply, "HTTP/1.%*d %d", &status) != 1) {
    snprintf(failure, failure_cap, "control server gave no answer");
    return -1;
  }
  const char* start = strstr(reply, "\r\n\r\n");
  /* The body is copied, cut to cap. The status is returned whatever its value, and the caller
     judges it. */
  snprintf(body, cap, "%s", start ? start + 4 : "");
  return status;
}

/* The node's identity in its state folder: "<node id>\n<IPv4 address>\n". 0 when read. */
static int load_identity(const char* dir, char* node_id, size_t cap, struct in_addr* ip4) {
  char path[4096], line[256];
  /* A fixed file name, standin_node, inside the node's state folder. */
  snprintf(path, sizeof path, "%s/standin_node", dir);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  int ok = fgets(node_id, (int)cap, f) != NULL && fgets(line, sizeof line, f) != NULL;
  fclose(f);
  if (!ok) return -1;
  /* Line ends are stripped; a missing or malformed second line leaves the identity unknown. */
  node_id[strcspn(node_id, "\r\n")] = 0;
  line[strcspn(line, "\r\n")] = 0;
  return inet_pton(AF_INET, line, ip4) == 1 ? 0 : -1;
}

static int save_identity(const char* dir, const char* node_id, struct in_addr ip4) {
  char path[4096], text[256], v4[INET_ADDRSTRLEN];
  snprintf(path, sizeof path, "%s/standin_node", dir);
  inet_ntop(AF_INET, &ip4, v4, sizeof v4);
  int n = snprintf(text, sizeof text, "%s\n%s\n", node_id, v4);
  /* Owner-only permissions; each successful Up rewrites the whole file. */
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  ssize_t w = write(fd, text, (size_t)n);
  close(fd);
  return w == n ? 0 : -1;
}

/* 127.A.B.C with A from 100 (clear of the addresses other loopback servers use). */
static int pick_address(struct in_addr* out) {
  unsigned char raw[3];
  FILE* r = fopen("/dev/urandom", "rb");
  if (!r) return -1;
  size_t got = fread(raw, 1, sizeof raw, r);
  fclose(r);
  if (got != sizeof raw) return -1;
  uint32_t a = 100 + raw[0] % 155, b = 1 + raw[1] % 254, c = 1 + raw[2] % 254;
  out->s_addr = htonl((127u << 24) | (a << 16) | (b << 8) | c);
  return 0;
}

/* Heap copies handed to the detached thread, which frees them. */
typedef struct down_call {
  char* control;
  char* payload;
} down_call;

static void* send_down(void* arg) {
  down_call* d = arg;
  char body[1024], failure[256];
  /* The answer is not looked at, and nothing reports a failed down notice. */
  http_post(d->control, "/down", d->payload, body, sizeof body, failure, sizeof failure);
  /* The payload holds the auth key, so it is zeroed before it is freed. */
  explicit_bzero(d->payload, strlen(d->payload));
  free(d->payload);
  free(d->control);
  free(d);
  return NULL;
}

/* ---- objects --------------------------------------------------------------------------- */

static void destroy_node(object* o) {
  node* n = (node*)o;
  free(n->dir);
  free(n->hostname);
  free(n->control);
  /* Only the auth key is wiped; the other settings are freed plainly. */
  wipe_free(n->auth_key);
  free(n);
}

static void destroy_listener(object* o) {
  listener* l = (listener*)o;
  /* The descriptor is closed only here, after every call in progress has released the object, even
     if it was shut down earlier. */
  if (l->fd >= 0) close(l->fd);
  close(l->wake[0]);
  close(l->wake[1]);
  free(l);
}

static void destroy_stream(object* o) {
  stream* s = (stream*)o;
  if (s->fd >= 0) close(s->fd);
  free(s);
}

/* Takes ownership of fd, which is closed on every failure path. */
static int64_t add_stream(int64_t node_handle, int fd) {
  stream* s = calloc(1, sizeof *s);
  if (!s) {
    close(fd);
    return -1;
  }
  s->base.kind = KIND_STREAM;
  s->base.destroy = destroy_stream;
  s->node = node_handle;
  s->fd = fd;
  int64_t h = table_add(&s->base);
  if (h < 0) destroy_stream(&s->base);
  return h;
}

static void close_listener_object(object* o) {
  listener* l = (listener*)o;
  char c = 1;
  /* The byte wakes a blocked Accept. The pipe is non-blocking, so a full pipe only drops the byte. */
  ssize_t ignored = write(l->wake[1], &c, 1);
  (void)ignored;
  shutdown(l->fd, SHUT_RDWR);
  /* Drops the table's reference; the descriptors close once the last call in progress lets go. */
  release(o);
}

static void close_stream_object(object* o) {
  /* Shutting the socket down makes a blocked Read or Write return at once. */
  shutdown(((stream*)o)->fd, SHUT_RDWR);
  release(o);
}

/* ---- the exported functions ------------------------------------------------------------ */

EXPORT int64_t Tailscale_New(void) {
  /* calloc leaves up at 0 and every setting NULL until a setter runs. */
  node* n = calloc(1, sizeof *n);
  if (!n) return -1;
  n->base.kind = KIND_NODE;
  n->base.destroy = destroy_node;
  return table_add(&n->base);
}

/* Stores the copy in the char* at offset inside the node. The copy is made before the lock is
   taken and the old value is freed after it is dropped. A NULL text clears the setting. */
static int32_t set_field(int64_t handle, const uint8_t* text, size_t offset, int secret) {
  object* o = acquire(handle, KIND_NODE);
  if (!o) return -1;
  char* copy = copy_text(text);
  pthread_mutex_lock(&g_lock);
  char** slot = (char**)((char*)o + offset);
  char* old = *slot;
  *slot = copy;
  pthread_mutex_unlock(&g_lock);
  if (secret) wipe_free(old);
  else free(old);
  release(o);
  return 0;
}

EXPORT int32_t Tailscale_SetDir(int64_t n, const uint8_t* t) { return set_field(n, t, offsetof(node, dir), 0); }
EXPORT int32_t Tailscale_SetHostname(int64_t n, const uint8_t* t) { return set_field(n, t, offsetof(node, hostname), 0); }
EXPORT int32_t Tailscale_SetControlURL(int64_t n, const uint8_t* t) { return set_field(n, t, offsetof(node, control), 0); }
EXPORT int32_t Tailscale_SetAuthKey(int64_t n, const uint8_t* t) { return set_field(n, t, offsetof(node, auth_key), 1); }

static char* dup_or_empty(const char* s) { return strdup(s ? s : ""); }

EXPORT int32_t Tailscale_Up(int64_t handle) {
  /* Returns 0 once the node is registered and up, and 1 when Up failed with an error text set. It
     returns -1 for a stale handle or for a node closed while Up ran. */
  node* n = (node*)acquire(handle, KIND_NODE);
  if (!n) return -1;
  /* The settings are copied under the lock: a setter may replace them meanwhile. */
  pthread_mutex_lock(&g_lock);
  char* control = dup_or_empty(n->control);
  char* dir = dup_or_empty(n->dir);
  char* secret = dup_or_empty(n->auth_key);
  char* hostname = dup_or_empty(n->hostname);
  pthread_mutex_unlock(&g_lock);

  char node_id[128] = {0};
  struct in_addr ip4;
  /* A node with a readable identity file keeps its id and address. mkdir's result, such as for an
     existing folder, is not checked. */
  int known = *dir && load_identity(dir, node_id, sizeof node_id, &ip4) == 0;
  if (*dir) mkdir(dir, 0700);
  /* Up needs both a control address and a state folder; a node without an identity gets a random
     address. */
  int usable = *control && *dir && (known || pick_address(&ip4) == 0);
  if (!usable) {
    set_error(n, "%s", !*control ? "no control server address" : "no usable state folder");
    wipe_free(secret);
    free(hostname);
    free(control);
    free(dir);
    release(&n->base);
    return 1;
  }

  char auth[512], host[512], id_member[200] = "", ips[128], payload[1600], body[8192], failure[512] = {0};
  json_escape(secret, auth, sizeof auth);
  json_escape(hostname, host, sizeof host);
  wipe_free(secret);
  free(hostname);
  /* The node id goes into the request only when one was stored earlier. */
  if (known) {
    char id[160];
    json_escape(node_id, id, sizeof id);
    snprintf(id_member, sizeof id_member, "\"nodeId\":\"%s\",", id);
  }
  format_ips(ip4, ips, sizeof ips);
  /* Splits "v4,v6" in place, so each part can go into the JSON array. */
  char* comma = strchr(ips, ',');
  *comma = 0;
  snprintf(payload, sizeof payload, "{\"authKey\":\"%s\",\"hostname\":\"%s\",%s\"ipAddresses\":[\"%s\",\"%s\"]}", auth,
           host, id_member, ips, comma + 1);
  /* The escaped auth key, and later the payload, are zeroed once they are no longer needed. */
  explicit_bzero(auth, sizeof auth);
  int status = http_post(control, "/register", payload, body, sizeof body, failure, sizeof failure);
  explicit_bzero(payload, sizeof payload);
  free(control);
  char tailnet[128] = "";
  /* A 200 without a non-empty nodeId counts as a failure. The node id returned is saved with the
     address for the next Up. tailnet may be absent, which leaves the account empty. */
  if (status == 200 && json_text(body, "nodeId", node_id, sizeof node_id) == 0 && *node_id) {
    json_text(body, "tailnet", tailnet, sizeof tailnet);
    save_identity(dir, node_id, ip4);
  } else if (status == 200) {
    status = -1;
    snprintf(failure, sizeof failure, "control server answer without a node id");
  }
  free(dir);
  /* Transport failures report the failure text. Other statuses use the answer's error member, or
     "control server answered" followed by the status. */
  if (status != 200) {
    char text[1024];
    if (status < 0) snprintf(text, sizeof text, "%s", failure);
    else if (json_text(body, "error", text, sizeof text) != 0) snprintf(text, sizeof text, "control server answered %d", status);
    set_error(n, "%s", text);
    release(&n->base);
    return 1;
  }
  pthread_mutex_lock(&g_lock);
  /* A node closed while the request was in flight is not marked up, and Up returns -1. */
  int closed = n->base.closed;
  if (!closed) {
    n->ip4 = ip4;
    snprintf(n->node_id, sizeof n->node_id, "%s", node_id);
    snprintf(n->account, sizeof n->account, "%s", tailnet);
    n->error[0] = 0;
    n->up = 1;
  }
  pthread_mutex_unlock(&g_lock);
  release(&n->base);
  return closed ? -1 : 0;
}

EXPORT int32_t Tailscale_GetIPs(int64_t handle, uint8_t* buf, int32_t cap) {
  node* n = (node*)acquire(handle, KIND_NODE);
  if (!n) return -1;
  char text[128] = {0};
  pthread_mutex_lock(&g_lock);
  /* The text stays empty, so 0 bytes come back, until the node is up. */
  if (n->up) format_ips(n->ip4, text, sizeof text);
  pthread_mutex_unlock(&g_lock);
  release(&n->base);
  return put_text(buf, cap, text);
}

EXPORT int32_t Tailscale_ErrMsg(int64_t handle, uint8_t* buf, int32_t cap) {
  node* n = (node*)acquire(handle, KIND_NODE);
  if (!n) return -1;
  char text[1024];
  pthread_mutex_lock(&g_lock);
  /* Copies the last error; a successful Up clears it. */
  memcpy(text, n->error, sizeof text);
  pthread_mutex_unlock(&g_lock);
  release(&n->base);
  return put_text(buf, cap, text);
}

/* The port after the last ':' of "host:port", ":port" or "[v6]:port". */
static int parse_port(const char* address) {
  const char* colon = strrchr(address, ':');
  if (!colon) return -1;
  char* end = NULL;
  long port = strtol(colon + 1, &end, 10);
  return (end && *end == 0 && port > 0 && port < 65536) ? (int)port : -1;
}

EXPORT int64_t Tailscale_Listen(int64_t handle, const uint8_t* network, const uint8_t* address) {
  node* n = (node*)acquire(handle, KIND_NODE);
  if (!n) return -1;
  int64_t result = -1;
  int port = address ? parse_port((const char*)address) : -1;
  /* up and the address are read under the lock, then used without it. */
  pthread_mutex_lock(&g_lock);
  int up = n->up;
  struct in_addr ip4 = n->ip4;
  pthread_mutex_unlock(&g_lock);
  if (!up || !network || strcmp((const char*)network, "tcp") != 0 || port < 0) {
    set_error(n, "%slisten: node not up or bad address", NULL);
    release(&n->base);
    return -1;
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  /* Address reuse lets a node bind its port again right after an earlier listener on it closed. */
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  struct sockaddr_in addr = {0};
  addr.sin_family = AF_INET;
  addr.sin_port = htons((uint16_t)port);
  /* Binds to the node's own loopback address, so nodes can share a port number without clashing. */
  addr.sin_addr = ip4;
  if (fd < 0 || bind(fd, (struct sockaddr*)&addr, sizeof addr) != 0 || listen(fd, 16) != 0) {
    set_error(n, "listen: %s", strerror(errno));
    if (fd >= 0) close(fd);
    release(&n->base);
    return -1;
  }
  listener* l = calloc(1, sizeof *l);
  /* The wake pipe is non-blocking, so close_listener_object never blocks on it. */
  if (l && pipe2(l->wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    l->base.kind = KIND_LISTENER;
    l->base.destroy = destroy_listener;
    l->node = handle;
    l->fd = fd;
    result = table_add(&l->base);
  } else {
    free(l);
    close(fd);
  }
  release(&n->base);
  return result;
}

/* Blocks until a connection from the same account passes the handshake, or until the listener is
   closed. node_handle is not used; the account comes from the listener's own node. */
EXPORT int64_t Tailscale_Accept(int64_t handle, int64_t node_handle) {
  (void)node_handle;
  listener* l = (listener*)acquire(handle, KIND_LISTENER);
  if (!l) return -1;
  node* n = (node*)acquire(l->node, KIND_NODE);
  if (!n) {
    release(&l->base);
    return -1;
  }
  char account[128];
  pthread_mutex_lock(&g_lock);
  /* The account is copied once, so an Up that happens after this call started does not change whom
     it accepts. */
  memcpy(account, n->account, sizeof account);
  pthread_mutex_unlock(&g_lock);
  int64_t result = -1;
  for (;;) {
    struct pollfd p[2] = {{l->fd, POLLIN, 0}, {l->wake[0], POLLIN, 0}};
    int r = poll(p, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    /* Ends with -1 on the wake byte, on a poll error or when the listener was closed meanwhile. */
    if (r < 0 || (p[1].revents & POLLIN) || l->base.closed) break;
    int fd = accept4(l->fd, NULL, NULL, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      /* Transient errors retry; any other accept error ends the call. */
      if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
      break;
    }
    char line[256];
    int64_t deadline = now_ms() + HANDSHAKE_TIMEOUT_MS;
    size_t magic = strlen(kHandshakeMagic);
    int same = recv_line(fd, line, sizeof line, deadline) == 0 && strncmp(line, kHandshakeMagic, magic) == 0 &&
               strcmp(line + magic, account) == 0;
    /* A connection from another account, or one with a bad or late handshake, gets NO and is
       dropped while Accept keeps waiting. */
    if (!same) {
      send_all(fd, "NO\n", 3, deadline);
      close(fd);
      continue;
    }
    if (send_all(fd, "OK\n", 3, deadline) != 0) {
      close(fd);
      continue;
    }
    set_blocking(fd, 1);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    result = add_stream(l->node, fd);
    break;
  }
  release(&n->base);
  release(&l->base);
  return result;
}

/* "a.b.c.d:port" or "[v6]:port" (the node form of a v6 address). */
static int parse_target(const char* address, struct sockaddr_in* out) {
  int port = parse_port(address);
  if (port < 0) return -1;
  char host[INET6_ADDRSTRLEN + 2];
  const char* colon = strrchr(address, ':');
  size_t len = (size_t)(colon - address);
  /* An empty host, or one too long for the buffer, fails. */
  if (len == 0 || len >= sizeof host) return -1;
  memcpy(host, address, len);
  host[len] = 0;
  memset(out, 0, sizeof *out);
  out->sin_family = AF_INET;
  out->sin_port = htons((uint16_t)port);
  if (host[0] == '[') {
    if (host[len - 1] != ']') return -1;
    host[len - 1] = 0;
    struct in6_addr six;
    if (inet_pton(AF_INET6, host + 1, &six) != 1 || memcmp(six.s6_addr, kV6Prefix, 12) != 0) return -1;
    memcpy(&out->sin_addr.s_addr, six.s6_addr + 12, 4);
    return 0;
  }
  return inet_pton(AF_INET, host, &out->sin_addr) == 1 ? 0 : -1;
}

EXPORT int64_t Tailscale_Dial(int64_t handle, const uint8_t* network, const uint8_t* address) {
  node* n = (node*)acquire(handle, KIND_NODE);
  if (!n) return -1;
  struct sockaddr_in target;
  pthread_mutex_lock(&g_lock);
  int up = n->up;
  pthread_mutex_unlock(&g_lock);
  if (!up || !network || strcmp((const char*)network, "tcp") != 0 || !address ||
      parse_target((const char*)address, &target) != 0) {
    set_error(n, "dial: node not up or bad address %s", address ? (const char*)address : "");
    release(&n->base);
    return -1;
  }
  char account[128];
  struct sockaddr_in source = {0};
  /* The source port stays 0, so the system picks it. */
  source.sin_family = AF_INET;
  pthread_mutex_lock(&g_lock);
  /* Binding to the node's own address makes the listener see this node's mesh address as the peer,
     which is what RemoteAddr reports. */
  source.sin_addr = n->ip4;
  memcpy(account, n->account, sizeof account);
  pthread_mutex_unlock(&g_lock);

  int64_t deadline = now_ms() + DIAL_TIMEOUT_MS;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  char hello[256], reply[16];
  snprintf(hello, sizeof hello, "%s%s\n", kHandshakeMagic, account);
  /* The connect, the hello and the listener's OK must all happen within one 5 s deadline. NO,
     silence or a refused connection all count as unreachable. */
  int ok = fd >= 0 && bind(fd, (struct sockaddr*)&source, sizeof source) == 0 &&
           connect_before(fd, (struct sockaddr*)&target, sizeof target, deadline) == 0 &&
           send_all(fd, hello, strlen(hello), deadline) == 0 &&
           recv_line(fd, reply, sizeof reply, deadline) == 0 && strcmp(reply, "OK") == 0;
  if (!ok) {
    set_error(n, "dial %s: unreachable", (const char*)address);
    if (fd >= 0) close(fd);
    release(&n->base);
    return -1;
  }
  set_blocking(fd, 1);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  int64_t result = add_stream(handle, fd);
  release(&n->base);
  return result;
}

EXPORT int32_t Tailscale_Read(int64_t handle, uint8_t* buf, int32_t len, int64_t node_handle) {
  (void)node_handle;
  if (!buf || len < 1) return -1;
  stream* s = (stream*)acquire(handle, KIND_STREAM);
  if (!s) return -1;
  /* A single recv of at most len bytes, capped by the MAX_IO knob when it is set: len 4096 with
     the knob at 10 reads at most 10. End of stream gives -1, the same as an error. */
  long most = env_long("TAVIO_BRIDGE_MAX_IO", len);
  size_t want = (size_t)(most < len ? most : len);
  ssize_t n;
  do {
    n = recv(s->fd, buf, want, 0);
  } while (n < 0 && errno == EINTR);
  release(&s->base);
  return n > 0 ? (int32_t)n : -1;
}

EXPORT int32_t Tailscale_Write(int64_t handle, uint8_t* buf, int32_t len, int64_t node_handle) {
  (void)node_handle;
  if (!buf || len < 1) return -1;
  stream* s = (stream*)acquire(handle, KIND_STREAM);
  if (!s) return -1;
  long most = env_long("TAVIO_BRIDGE_MAX_IO", len);
  size_t want = (size_t)(most < len ? most : len);
  /* Example: with PAUSE_AFTER at 100, 90 bytes already written and 50 asked for, only 10 go out.
     The next Write finds 100 written, sleeps PAUSE_MS milliseconds (1000 by default) and then
     sends in full; no later write on that stream pauses. */
  uint64_t pause_after = (uint64_t)env_long("TAVIO_BRIDGE_PAUSE_AFTER", 0);
  int pause_now = 0;
  pthread_mutex_lock(&g_lock);
  if (pause_after > 0 && !s->paused) {
    /* Writes stop exactly at the mark; the next write pauses before it goes on. */
    if (s->written >= pause_after) {
      s->paused = 1;
      pause_now = 1;
    } else if (s->written + want > pause_after) {
      want = (size_t)(pause_after - s->written);
    }
  }
  pthread_mutex_unlock(&g_lock);
  if (pause_now) usleep((useconds_t)env_long("TAVIO_BRIDGE_PAUSE_MS", 1000) * 1000);
  ssize_t n;
  do {
    n = send(s->fd, buf, want, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  /* Only bytes actually sent count toward the pause mark. */
  if (n > 0) {
    pthread_mutex_lock(&g_lock);
    s->written += (uint64_t)n;
    pthread_mutex_unlock(&g_lock);
  }
  release(&s->base);
  return n > 0 ? (int32_t)n : -1;
}

/* The mesh addresses of the other end of a stream, as "v4,v6". */
EXPORT int32_t Tailscale_RemoteAddr(int64_t handle, uint8_t* buf, int32_t cap) {
  stream* s = (stream*)acquire(handle, KIND_STREAM);
  if (!s) return -1;
  struct sockaddr_in peer;
  socklen_t len = sizeof peer;
  char text[128] = {0};
  /* The text is empty when the peer is gone or is not IPv4. */
  if (getpeername(s->fd, (struct sockaddr*)&peer, &len) == 0 && peer.sin_family == AF_INET) {
    format_ips(peer.sin_addr, text, sizeof text);
  }
  release(&s->base);
  return put_text(buf, cap, text);
}

EXPORT int32_t Tailscale_CloseConn(int64_t handle) {
  /* The handle goes stale at once, and a Read or Write blocked on it returns after the shutdown. */
  object* o = table_remove(handle, KIND_STREAM);
  if (!o) return -1;
  close_stream_object(o);
  return 0;
}

EXPORT int32_t Tailscale_CloseListener(int64_t handle) {
  object* o = table_remove(handle, KIND_LISTENER);
  if (!o) return -1;
  close_listener_object(o);
  return 0;
}

/* Shuts the node down: its listeners and streams close with it. */
EXPORT int32_t Tailscale_Close(int64_t handle) {
  object* o = table_remove(handle, KIND_NODE);
  if (!o) return -1;
  node* n = (node*)o;
  /* A down notice goes out only for a node that came up with a control address and an auth key. It
     is sent on a detached thread, so Close does not wait for the server. */
  if (n->up && n->control && n->auth_key) {
    down_call* d = calloc(1, sizeof *d);
    char auth[512], id[160], payload[800];
    json_escape(n->auth_key, auth, sizeof auth);
    json_escape(n->node_id, id, sizeof id);
    snprintf(payload, sizeof payload, "{\"authKey\":\"%s\",\"nodeId\":\"%s\"}", auth, id);
    explicit_bzero(auth, sizeof auth);
    pthread_t thread;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    /* If any allocation or the thread creation fails, d is freed below and no notice is sent. */
    if (d && (d->control = strdup(n->control)) && (d->payload = strdup(payload)) &&
        pthread_create(&thread, &attr, send_down, d) == 0) {
      d = NULL;
    }
    pthread_attr_destroy(&attr);
    explicit_bzero(payload, sizeof payload);
    if (d) {
      free(d->control);
      free(d->payload);
      free(d);
    }
  }
  /* The table is rescanned after each child, because closing happens outside the lock and removal
     reorders the array. Every listener and stream owned by this handle is removed and closed. */
  for (;;) {
    object* child = NULL;
    pthread_mutex_lock(&g_lock);
    for (size_t i = 0; i < g_count; ++i) {
      object* c = g_table[i];
      int64_t owner = c->kind == KIND_LISTENER ? ((listener*)c)->node : c->kind == KIND_STREAM ? ((stream*)c)->node : 0;
      if (owner == handle) {
        child = c;
        child->closed = 1;
        g_table[i] = g_table[--g_count];
        break;
      }
    }
    pthread_mutex_unlock(&g_lock);
    if (!child) break;
    if (child->kind == KIND_LISTENER) close_listener_object(child);
    else close_stream_object(child);
  }
  /* Drops the table's reference; the node is freed once any Up or other call in progress releases
     it. */
  release(o);
  return 0;
}
