#pragma once
// A small blocking HTTP/1.1 client: one request per connection ("Connection: close"), the reply
// read into the caller's sinks.
//
// Sinks: a sink is a pointer and a size pointer. With a size pointer, the pointer is a fixed
// byte area whose capacity is the value at the size pointer on entry; on return that value is
// the number of bytes stored. With a null size pointer and a non-null pointer, the pointer is a
// vx_buffer (net/vx_buffer.h), emptied first, that grows with the data received; the caller
// owns and frees it.
// With both null, that part of the reply is not kept.

#include <atomic>
#include <cstdint>

// Result codes (the status code of the reply when 0 or more).
enum : int {
    VX_HTTP_BAD_SCHEME = -1,    // the URL does not begin with "http://"
    VX_HTTP_HOST_TOO_LONG = -2, // the host part is 256 bytes or longer
    VX_HTTP_BAD_HEAD = -3,      // the request head is empty, over 8191 bytes, or malformed
    VX_HTTP_CONNECT = -4,       // name resolution or connection failed
    VX_HTTP_SEND_HEAD = -5,     // sending the head (with the body when appended) failed
    VX_HTTP_SEND_BODY = -6,     // sending the separate body failed
    VX_HTTP_BODY_TOO_BIG = -7,  // the reply body does not fit in the fixed body sink
    VX_HTTP_WAIT = -8,          // waiting for reply data failed
    VX_HTTP_TIMEOUT = -9,       // no reply data within read_timeout_ms
    VX_HTTP_BAD_CHUNK = -11,    // a chunk's data is not followed by "\r\n"
    VX_HTTP_CUT_SHORT = -12,    // the connection ended before the announced length or last chunk
    VX_HTTP_CANCELLED = -13,    // the caller's cancel flag turned true
};

// The time limits and the cancel flag of one exchange.
struct vx_http_limits
{
    int connect_timeout_ms = 0; // 0 or less: blocking connects (which cannot be cancelled)
    int read_timeout_ms = -1;   // each wait for reply data; below 0: no limit
    // From the connection on, sending the request and receiving the whole reply; below 0: no
    // limit. A server that trickles its reply (a byte every few seconds, endless header lines)
    // passes every single wait, so only this bounds the exchange.
    int deadline_ms = -1;
    const std::atomic<bool> *cancel = nullptr; // when it turns true the exchange stops; not owned
    // The caller's bytes (the url when it carries a secret) overwritten with zeros as soon as the
    // request has been sent, or has failed, together with the request head made from them, so
    // no copy waits out the reply in memory; null: none. Not owned.
    char *wipe_after_send = nullptr;
    unsigned wipe_length = 0;
};

// The whole exchange: connects (connect_timeout_ms, 0 or less: blocking), sends method, the
// URL's path, extra_headers (verbatim lines each ending in "\r\n", or null) and body_length bytes
// of body, and reads the reply, waiting at most read_timeout_ms (below 0: no limit) for each
// block. Returns the reply's status code, 1 when the reply had no readable status line, 0 when
// nothing was received, or a negative code above. The sinks stay the caller's; on every failure
// the stored sizes are what was actually stored (0 before anything arrived).
int vx_http_request(const char *url, const char *method, int connect_timeout_ms,
                    int read_timeout_ms, void *header_sink, unsigned *header_size, void *body_sink,
                    unsigned *body_size, const char *extra_headers, const void *body,
                    unsigned body_length);
// vx_http_request under limits (null: the defaults above): the deadline running out is -9 as
// any time-out is, the cancel flag turning true while connecting or waiting for the reply is -13;
// the socket is closed on every path before it returns. A server that stops reading the request
// holds it no longer than the deadline either (without deadline and cancel flag, sending waits
// as long as it takes, as vx_http_request does).
int vx_http_exchange(const char *url, const char *method, const vx_http_limits *limits,
                     void *header_sink, unsigned *header_size, void *body_sink, unsigned *body_size,
                     const char *extra_headers, const void *body, unsigned body_length);
// vx_http_request with method "GET", no header sink, no extra headers and no body.
int vx_http_get(const char *url, int connect_timeout_ms, int read_timeout_ms, void *body_sink,
                unsigned *body_size);
// vx_http_request with method "POST" and no header sink.
int vx_http_post(const char *url, int connect_timeout_ms, int read_timeout_ms,
                 const char *extra_headers, const void *body, unsigned body_length, void *body_sink,
                 unsigned *body_size);

// --- the reply reader, driven by the client above (and by tests and fuzzers from memory) ------

// State of one reply being read; set up with vx_http_reply_begin, lives on the caller's stack.
struct vx_http_reply
{
    char *header_area = nullptr; // fixed header sink, or null
    unsigned header_capacity = 0;
    unsigned *header_size = nullptr; // not owned
    void *header_buffer = nullptr;   // growable header sink (vx_buffer), or null; not owned
    char *body_area = nullptr;       // fixed body sink, or null
    unsigned body_capacity = 0;
    unsigned *body_size = nullptr; // not owned
    void *body_buffer = nullptr;   // growable body sink (vx_buffer), or null; not owned

    int status = 0;
    int result = 0; // 0 while more is wanted, 1 when complete, negative on failure
    int breaks = 0; // consecutive CR or LF bytes in the header
    bool header_done = false;
    bool have_length = false;
    bool chunked = false;
    bool any_byte = false;
    uint64_t content_length = 0;
    unsigned header_stored = 0;
    unsigned body_received = 0;
    unsigned scan = 0;  // chunked: where the next chunk-size line or chunk data starts
    unsigned write = 0; // chunked: end of the decoded bytes
    bool pending = false;
    uint64_t pending_size = 0;
    char line[256] = {}; // the start of the current header line, across blocks
    unsigned line_length = 0;
    bool line_overflow = false;
    bool first_line_done = false;
};

// Sets r up for a new reply with the sinks as described at the top; r must not be null.
void vx_http_reply_begin(vx_http_reply *r, void *header_sink, unsigned *header_size,
                         void *body_sink, unsigned *body_size);
// Takes the next n received bytes; returns 0 while more bytes are wanted, 1 when the reply is
// complete, or a negative result code (then further bytes are ignored).
int vx_http_reply_feed(vx_http_reply *r, const char *block, unsigned n);
// Ends the reply (after completion, failure, or the peer closing), stores the sizes and returns
// the exchange's result: failure (negative) when given or recorded, -12 when the head announced a
// Content-Length or chunked body that did not arrive whole, else the status code (1 for an
// unreadable status line, 0 when nothing arrived).
int vx_http_reply_end(vx_http_reply *r, int failure);
