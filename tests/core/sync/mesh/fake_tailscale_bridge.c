/* A fake mesh bridge library for the binding's tests: the 16 functions, with no network.
   Fake_* functions let a test steer it and read what it was given. */
#include <stdint.h>
#include <string.h>

/* Node handles start at 1 and rise by one per Tailscale_New. No other call checks whether a handle
   was ever issued. */
static int64_t next_node = 1;
/* Every Tailscale_Up returns this value. It stays 0 until a test sets it through Fake_SetUpResult. */
static int32_t up_result = 0;
static int32_t close_count = 0;
static int64_t last_closed = 0;
/* Hold the last texts given to SetAuthKey and SetDir so tests can read them back. */
static char auth_key[256];
static char dir[1024];

/* strncpy leaves no terminator when the text fills cap-1 bytes, so the last byte is forced to 0.
   With cap 256, a 300-byte key keeps its first 255 bytes. */
static void keep(char* dst, size_t cap, const uint8_t* text) {
  strncpy(dst, (const char*)text, cap - 1);
  dst[cap - 1] = 0;
}

/* Copies the text without a terminator, clipped to cap, and returns the number of bytes copied. */
static int32_t put(uint8_t* buf, int32_t cap, const char* text) {
  int32_t n = (int32_t)strlen(text);
  if (n > cap) n = cap;
  memcpy(buf, text, (size_t)n);
  return n;
}

/* The post-increment makes the first call return 1 and the next return 2. */
int64_t Tailscale_New(void) { return next_node++; }
int32_t Tailscale_SetDir(int64_t node, const uint8_t* text) { (void)node; keep(dir, sizeof dir, text); return 0; }
int32_t Tailscale_SetHostname(int64_t node, const uint8_t* text) { (void)node; (void)text; return 0; }
int32_t Tailscale_SetControlURL(int64_t node, const uint8_t* text) { (void)node; (void)text; return 0; }
int32_t Tailscale_SetAuthKey(int64_t node, const uint8_t* text) { (void)node; keep(auth_key, sizeof auth_key, text); return 0; }
int32_t Tailscale_Up(int64_t node) { (void)node; return up_result; }
/* Counts every close and keeps the last handle, so a test can check that the binding closed the
   right node. */
int32_t Tailscale_Close(int64_t node) { last_closed = node; ++close_count; return 0; }
int32_t Tailscale_GetIPs(int64_t node, uint8_t* buf, int32_t cap) { (void)node; return put(buf, cap, "100.64.0.9,fd7a:115c::9"); }
int32_t Tailscale_ErrMsg(int64_t node, uint8_t* buf, int32_t cap) { (void)node; return put(buf, cap, "invalid key"); }
/* Listen, Accept, Dial, Read and Write all just return 0. */
int64_t Tailscale_Listen(int64_t node, const uint8_t* network, const uint8_t* address) { (void)node; (void)network; (void)address; return 0; }
int64_t Tailscale_Accept(int64_t listener, int64_t node) { (void)listener; (void)node; return 0; }
int64_t Tailscale_Dial(int64_t node, const uint8_t* network, const uint8_t* address) { (void)node; (void)network; (void)address; return 0; }
int32_t Tailscale_Read(int64_t stream, uint8_t* buf, int32_t len, int64_t node) { (void)stream; (void)buf; (void)len; (void)node; return 0; }
int32_t Tailscale_Write(int64_t stream, uint8_t* buf, int32_t len, int64_t node) { (void)stream; (void)buf; (void)len; (void)node; return 0; }
int32_t Tailscale_CloseConn(int64_t stream) { (void)stream; return 0; }
int32_t Tailscale_CloseListener(int64_t listener) { (void)listener; return 0; }

void Fake_SetUpResult(int32_t result) { up_result = result; }
int32_t Fake_CloseCount(void) { return close_count; }
int64_t Fake_LastClosed(void) { return last_closed; }
const char* Fake_AuthKey(void) { return auth_key; }
const char* Fake_Dir(void) { return dir; }
