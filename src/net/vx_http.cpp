#include "net/vx_http.h"

#include "model/hexdigit.h"
#include "net/vx_buffer.h"
#include "net/vx_socket.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sodium.h>
#endif

namespace {
constexpr unsigned kAreaSize = 8192;
constexpr unsigned kHostSize = 256;
// A growable body sink is prepared for at most this much of an announced length; beyond it, it
// grows only as bytes really arrive, so a hostile Content-Length cannot force a huge allocation.
constexpr unsigned kMaxReserve = 65536;
} // namespace

// Overwrites n bytes at p with zeros that the compiler cannot leave out: the request head and
// the url may carry an access key.
static void wipeBytes(void *p, size_t n)
{
    if (!p || n == 0)
        return;
#ifdef _WIN32
    SecureZeroMemory(p, n);
#else
    sodium_memzero(p, n);
#endif
}

static bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads a non-negative decimal int at *p, moving p; false when there are no digits or it does
// not fit.
static bool readInt(const char *&p, int *out)
{
    if (!isDigit(*p))
        return false;
    long long v = 0;
    while (isDigit(*p)) {
        v = v * 10 + (*p - '0');
        if (v > INT_MAX)
            return false;
        ++p;
    }
    *out = static_cast<int>(v);
    return true;
}

static void skipSpace(const char *&p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
}

// The status of a reply whose first line (zero-terminated, at most 255 bytes) is line: the code
// from "HTTP/<major>.<minor> <code> ..." when it is a positive number, else 1.
static int statusFromLine(const char *line)
{
    if (std::strncmp(line, "HTTP/", 5) != 0)
        return 1;
    const char *p = line + 5;
    int major = 0, minor = 0, code = 0;
    skipSpace(p);
    if (!readInt(p, &major) || *p != '.')
        return 1;
    ++p;
    skipSpace(p);
    if (!readInt(p, &minor))
        return 1;
    skipSpace(p);
    if (!readInt(p, &code) || code == 0)
        return 1;
    return code;
}

static bool startsWithNoCase(const char *s, unsigned n, const char *prefix)
{
    size_t k = std::strlen(prefix);
    return n >= k && strncasecmp(s, prefix, k) == 0;
}

static void examineHeaderLine(vx_http_reply *r)
{
    if (r->line_overflow || r->have_length || r->chunked)
        return;
    const char *s = r->line;
    const unsigned n = r->line_length;
    if (startsWithNoCase(s, n, "Content-Length:")) {
        const char *p = s + 15;
        const char *end = s + n;
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
        if (p == end || !isDigit(*p))
            return; // no usable length: the body runs until the peer closes
        uint64_t v = 0;
        for (; p < end && isDigit(*p); ++p) {
            unsigned d = static_cast<unsigned>(*p - '0');
            v = v > (UINT64_MAX - d) / 10 ? UINT64_MAX : v * 10 + d;
        }
        r->have_length = true;
        r->content_length = v;
        if (r->body_buffer) {
            auto *buf = static_cast<vx_buffer *>(r->body_buffer);
            unsigned want = v < kMaxReserve ? static_cast<unsigned>(v) : kMaxReserve;
            vx_buffer_reserve(buf, static_cast<unsigned>(buf->length) + want);
        }
    } else if (startsWithNoCase(s, n, "Transfer-Encoding:")) {
        unsigned i = 18;
        while (i < n && s[i] == ' ')
            ++i;
        if (startsWithNoCase(s + i, n - i, "chunked"))
            r->chunked = true;
    }
}

static void storeHeaderByte(vx_http_reply *r, char c)
{
    if (r->header_area) {
        if (r->header_stored < r->header_capacity)
            r->header_area[r->header_stored++] = c;
    } else if (r->header_buffer) {
        if (vx_buffer_append(static_cast<vx_buffer *>(r->header_buffer), &c, 1))
            ++r->header_stored;
    }
}

static void finishFirstLine(vx_http_reply *r)
{
    if (r->first_line_done)
        return;
    r->first_line_done = true;
    char copy[256];
    std::memcpy(copy, r->line, r->line_length);
    copy[r->line_length] = '\0';
    r->status = statusFromLine(copy);
}

static char *bodyData(vx_http_reply *r)
{
    if (r->body_area)
        return r->body_area;
    return static_cast<vx_buffer *>(r->body_buffer)->data;
}

// Decodes as many complete chunks as the received bytes hold, in place; 0 when more bytes are
// needed, 1 at the zero-size chunk, -11 on a bad chunk trailer.
static int decodeChunks(vx_http_reply *r)
{
    char *d = bodyData(r);
    for (;;) {
        const unsigned have = r->body_received;
        if (!r->pending) {
            unsigned i = r->scan + 1;
            while (i + 1 < have && !(d[i] == '\r' && d[i + 1] == '\n'))
                ++i;
            if (i + 1 >= have)
                return 0;
            unsigned p = r->scan;
            while (p < i && (d[p] == ' ' || d[p] == '\t'))
                ++p;
            uint64_t size = 0;
            for (; p < i && hexDigitValue(d[p]) >= 0; ++p)
                size = size > (UINT64_MAX >> 4) ? UINT64_MAX : (size << 4) | hexDigitValue(d[p]);
            if (size == 0) {
                // The zero-size chunk's line lies after the decoded bytes, so there is room.
                if (r->body_area)
                    d[r->write] = '\0';
                else
                    static_cast<vx_buffer *>(r->body_buffer)->length = static_cast<int>(r->write);
                r->body_received = r->write;
                return 1;
            }
            r->scan = i + 2;
            r->pending = true;
            r->pending_size = size;
        } else {
            const uint64_t avail = have - r->scan;
            if (avail < r->pending_size || avail - r->pending_size < 2)
                return 0;
            const unsigned s = static_cast<unsigned>(r->pending_size);
            if (d[r->scan + s] != '\r' || d[r->scan + s + 1] != '\n')
                return -11;
            std::memmove(d + r->write, d + r->scan, s);
            r->write += s;
            r->scan += s + 2;
            r->pending = false;
        }
    }
}

void vx_http_reply_begin(vx_http_reply *r, void *header_sink, unsigned *header_size,
                         void *body_sink, unsigned *body_size)
{
    *r = vx_http_reply();
    if (header_sink && header_size) {
        r->header_area = static_cast<char *>(header_sink);
        r->header_capacity = *header_size;
    } else if (header_sink) {
        r->header_buffer = header_sink;
    }
    r->header_size = header_size;
    if (body_sink && body_size) {
        r->body_area = static_cast<char *>(body_sink);
        r->body_capacity = *body_size;
    } else if (body_sink) {
        r->body_buffer = body_sink;
        // Received bytes are appended after what the buffer already holds; chunk decoding and
        // the reported length refer to the reply's part only, so start from an empty buffer.
        static_cast<vx_buffer *>(body_sink)->length = 0;
    }
    r->body_size = body_size;
}

int vx_http_reply_feed(vx_http_reply *r, const char *block, unsigned n)
{
    if (r->result != 0)
        return r->result;
    if (n == 0)
        return 0;
    r->any_byte = true;
    unsigned i = 0;
    while (!r->header_done && i < n) {
        const char c = block[i++];
        storeHeaderByte(r, c);
        if (c == '\r' || c == '\n') {
            if (r->breaks == 0) {
                // A reply without a status line starts with a header line; a status line never
                // matches the header names examined.
                if (!r->first_line_done)
                    finishFirstLine(r);
                if (r->line_length > 0)
                    examineHeaderLine(r);
            }
            r->line_length = 0;
            r->line_overflow = false;
            if (++r->breaks == 4)
                r->header_done = true;
        } else {
            r->breaks = 0;
            if (r->line_length < sizeof r->line - 1)
                r->line[r->line_length++] = c;
            else if (!r->first_line_done)
                finishFirstLine(r); // the status line is examined up to 255 bytes
            else
                r->line_overflow = true;
        }
    }
    if (!r->header_done)
        return 0;

    unsigned take = n - i;
    if (r->have_length) {
        uint64_t left = r->content_length - r->body_received;
        if (left < take)
            take = static_cast<unsigned>(left);
    }
    if (take > 0) {
        if (r->body_buffer) {
            if (!vx_buffer_append(static_cast<vx_buffer *>(r->body_buffer), block + i, take))
                return r->result = -7;
            r->body_received += take;
        } else if (r->body_area) {
            unsigned room = r->body_capacity - r->body_received;
            unsigned fit = take < room ? take : room;
            std::memcpy(r->body_area + r->body_received, block + i, fit);
            r->body_received += fit;
            if (fit < take)
                return r->result = -7;
        } else {
            return r->result = 1;
        }
    }
    if (r->chunked) {
        if (r->body_area || r->body_buffer)
            r->result = decodeChunks(r);
    } else if (r->have_length && r->body_received >= r->content_length) {
        r->result = 1;
    }
    return r->result;
}

int vx_http_reply_end(vx_http_reply *r, int failure)
{
    if (failure < 0 && r->result >= 0)
        r->result = failure;
    // A body that announced its end and stopped before it is a truncated reply, not a short one:
    // its bytes (a flow name cut in half) must not pass for the server's answer.
    if (r->result == 0 && r->header_done && (r->have_length || r->chunked))
        r->result = VX_HTTP_CUT_SHORT;
    if (!r->first_line_done && r->any_byte)
        finishFirstLine(r);
    if (r->header_size)
        *r->header_size = r->header_stored;
    if (r->body_size)
        *r->body_size = r->body_received;
    return r->result < 0 ? r->result : r->status;
}

static void clearSizes(unsigned *header_size, unsigned *body_size)
{
    if (header_size)
        *header_size = 0;
    if (body_size)
        *body_size = 0;
}

// True when s holds a byte that would break the request line or a header (control bytes,
// spaces, DEL).
static bool hasUnsafeByte(const char *s)
{
    for (; *s; ++s) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (c <= 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

// Splits host into name and port (80 when none); handles a bracketed IPv6 literal. The port
// keeps the low 16 bits of its decimal digits.
static void splitHostPort(const char *host, char *name, unsigned short *port)
{
    const char *colon = nullptr;
    const char *start = host;
    size_t len;
    if (host[0] == '[' && std::strchr(host, ']')) {
        const char *close = std::strchr(host, ']');
        start = host + 1;
        len = static_cast<size_t>(close - start);
        if (close[1] == ':')
            colon = close + 1;
    } else {
        colon = std::strchr(host, ':');
        len = colon ? static_cast<size_t>(colon - host) : std::strlen(host);
    }
    std::memcpy(name, start, len);
    name[len] = '\0';
    *port = 80;
    if (colon) {
        unsigned v = 0;
        for (const char *p = colon + 1; isDigit(*p); ++p)
            v = (v * 10 + static_cast<unsigned>(*p - '0')) & 0xFFFFu;
        *port = static_cast<unsigned short>(v);
    }
}

int vx_http_request(const char *url, const char *method, int connect_timeout_ms,
                    int read_timeout_ms, void *header_sink, unsigned *header_size, void *body_sink,
                    unsigned *body_size, const char *extra_headers, const void *body,
                    unsigned body_length)
{
    vx_http_limits limits;
    limits.connect_timeout_ms = connect_timeout_ms;
    limits.read_timeout_ms = read_timeout_ms;
    return vx_http_exchange(url, method, &limits, header_sink, header_size, body_sink, body_size,
                            extra_headers, body, body_length);
}

// Milliseconds left until deadline, 0 when it has passed; -1 (no limit) for no deadline.
static int msLeft(bool haveDeadline, std::chrono::steady_clock::time_point deadline)
{
    if (!haveDeadline)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    return left <= 0 ? 0 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// The smaller of two limits in milliseconds where below 0 means none.
static int tighter(int a, int b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return a < b ? a : b;
}

// Sends n bytes, waiting for room in the socket's buffer as long as the deadline allows (a
// server that stops reading must not hold the request); 0 when everything went, -9 when the
// deadline passed, -13 when cancelled, -1 when sending failed.
static int sendWithin(int sock, const char *data, unsigned n, bool haveDeadline,
                      std::chrono::steady_clock::time_point deadline,
                      const std::atomic<bool> *cancel)
{
    while (n > 0) {
        if (cancel && cancel->load())
            return -13;
        // Sending first and waiting only when the buffer is full saves a poll per request.
        const long sent = vx_socket_send_some(sock, data, n);
        if (sent < 0)
            return -1;
        if (sent > 0) {
            data += sent;
            n -= static_cast<unsigned>(sent);
            continue;
        }
        const int left = msLeft(haveDeadline, deadline);
        if (left == 0)
            return -9;
        const int w = vx_socket_wait_cancellable(sock, left, VX_WAIT_WRITE, cancel);
        if (w == VX_WAIT_CANCELLED)
            return -13;
        if (w == 0)
            return -9;
        if (w < 0)
            return -1;
    }
    return 0;
}

int vx_http_exchange(const char *url, const char *method, const vx_http_limits *limits,
                     void *header_sink, unsigned *header_size, void *body_sink, unsigned *body_size,
                     const char *extra_headers, const void *body, unsigned body_length)
{
    const vx_http_limits given = limits ? *limits : vx_http_limits();
    const std::atomic<bool> *cancel = given.cancel;
    char area[kAreaSize];
    // Every return before the reply is read goes through here, so the secret's copies go with it.
    auto wipeRequest = [&] {
        wipeBytes(given.wipe_after_send, given.wipe_length);
        // All of it: the part the head did not reach may still hold what earlier calls left on
        // the stack (the escaped key among it).
        wipeBytes(area, sizeof area);
    };
    if (!url || strncasecmp(url, "http://", 7) != 0) {
        clearSizes(header_size, body_size);
        wipeRequest();
        return -1;
    }
    char host[kHostSize] = {};
    const char *p = url + 7;
    unsigned h = 0;
    while (*p && *p != '/') {
        if (h == kHostSize - 1) {
            clearSizes(header_size, body_size);
            wipeRequest();
            return -2;
        }
        host[h++] = *p++;
    }
    const char *path = *p ? p : "/";
    if (!method || hasUnsafeByte(url) || hasUnsafeByte(method) || (body_length > 0 && !body)) {
        clearSizes(header_size, body_size);
        wipeRequest();
        return -3;
    }

    char lengthLine[256] = {};
    if (body_length != 0)
        std::snprintf(lengthLine, sizeof lengthLine, "Content-Length: %u\r\n", body_length);
    int headLength =
        std::snprintf(area, sizeof area,
                      "%s %s HTTP/1.1\r\nHost: %s\r\nUser-Agent: Mozilla/5.0\r\n"
                      "Accept: */*\r\nCache-Control: max-age=0\r\n"
                      "Connection: close\r\n%s%s\r\n",
                      method, path, host, extra_headers ? extra_headers : "", lengthLine);
    if (headLength <= 0 || headLength > static_cast<int>(kAreaSize) - 1) {
        clearSizes(header_size, body_size);
        wipeRequest();
        return -3;
    }

    char name[kHostSize];
    unsigned short port = 80;
    splitHostPort(host, name, &port);
    int sock = -1;
    if (vx_socket_connect_cancellable(&sock, name, port, given.connect_timeout_ms, cancel) != 0) {
        clearSizes(header_size, body_size);
        wipeRequest();
        return cancel && cancel->load() ? -13 : -4;
    }
    using Clock = std::chrono::steady_clock;
    const bool haveDeadline = given.deadline_ms >= 0;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(haveDeadline ? given.deadline_ms : 0);

    unsigned sendLength = static_cast<unsigned>(headLength);
    bool bodySent = body_length == 0;
    if (!bodySent && kAreaSize - sendLength >= body_length) {
        std::memcpy(area + sendLength, body, body_length);
        sendLength += body_length;
        bodySent = true;
    }
    int sent = sendWithin(sock, area, sendLength, haveDeadline, deadline, cancel);
    if (sent == 0 && !bodySent) {
        sent = sendWithin(sock, static_cast<const char *>(body), body_length, haveDeadline,
                          deadline, cancel);
        if (sent == -1)
            sent = -6;
    } else if (sent == -1) {
        sent = -5;
    }
    if (sent != 0) {
        vx_socket_close(sock);
        clearSizes(header_size, body_size);
        wipeRequest();
        return sent;
    }

    wipeRequest();

    vx_http_reply reply;
    vx_http_reply_begin(&reply, header_sink, header_size, body_sink, body_size);
    int failure = 0;
    for (;;) {
        const int total = msLeft(haveDeadline, deadline);
        if (total == 0) {
            failure = -9;
            break;
        }
        int w = vx_socket_wait_cancellable(sock, tighter(given.read_timeout_ms, total),
                                           VX_WAIT_READ, cancel);
        if (w == 0) {
            failure = -9;
            break;
        }
        if (w == VX_WAIT_CANCELLED) {
            failure = -13;
            break;
        }
        if (w < 0) {
            failure = -8;
            break;
        }
        long got = vx_socket_recv(sock, area, sizeof area);
        if (got <= 0)
            break;
        if (vx_http_reply_feed(&reply, area, static_cast<unsigned>(got)) != 0)
            break;
    }
    vx_socket_close(sock);
    // A server may echo the request, key and all.
    wipeBytes(area, sizeof area);
    return vx_http_reply_end(&reply, failure);
}

int vx_http_get(const char *url, int connect_timeout_ms, int read_timeout_ms, void *body_sink,
                unsigned *body_size)
{
    return vx_http_request(url, "GET", connect_timeout_ms, read_timeout_ms, nullptr, nullptr,
                           body_sink, body_size, nullptr, nullptr, 0);
}

int vx_http_post(const char *url, int connect_timeout_ms, int read_timeout_ms,
                 const char *extra_headers, const void *body, unsigned body_length, void *body_sink,
                 unsigned *body_size)
{
    return vx_http_request(url, "POST", connect_timeout_ms, read_timeout_ms, nullptr, nullptr,
                           body_sink, body_size, extra_headers, body, body_length);
}
