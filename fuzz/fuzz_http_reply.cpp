// Hostile reply bytes through the HTTP client's reply reader, split into blocks as a socket
// might deliver them, into each kind of sink.

#include "net/vx_buffer.h"
#include "net/vx_http.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    // The first bytes choose the sinks and how the rest is split into blocks.
    const unsigned kind = data[0] % 3;     // fixed, growable, none
    const unsigned capacity = data[1] * 8; // fixed sink capacity, 0 to 2040
    const unsigned split = data[2] % 64 + 1;
    data += 3;
    size -= 3;

    // Exactly sized heap areas so that any write past them is caught.
    std::vector<char> body(capacity ? capacity : 1);
    std::vector<char> head(capacity / 2 ? capacity / 2 : 1);
    unsigned bodySize = capacity;
    unsigned headSize = capacity / 2;
    vx_buffer growable;
    vx_buffer_init(&growable, nullptr, 0, 0);
    vx_buffer growableHead;
    vx_buffer_init(&growableHead, nullptr, 0, 0);

    vx_http_reply r;
    if (kind == 0)
        vx_http_reply_begin(&r, head.data(), &headSize, body.data(), &bodySize);
    else if (kind == 1)
        vx_http_reply_begin(&r, &growableHead, nullptr, &growable, nullptr);
    else
        vx_http_reply_begin(&r, nullptr, nullptr, nullptr, nullptr);

    size_t at = 0;
    unsigned step = split;
    while (at < size) {
        unsigned n = static_cast<unsigned>(size - at < step ? size - at : step);
        // Each block in its own exact allocation, as the reader must not look past it.
        char *block = static_cast<char *>(std::malloc(n));
        std::memcpy(block, data + at, n);
        int rc = vx_http_reply_feed(&r, block, n);
        std::free(block);
        at += n;
        step = step * 3 % 97 + 1; // vary the block sizes
        if (rc != 0)
            break;
    }
    const int result = vx_http_reply_end(&r, 0);
    if (kind == 0 && (bodySize > capacity || headSize > capacity / 2))
        std::abort();
    if (result == 0 && size > 0)
        std::abort(); // bytes arrived, so there must be a status (1 at least) or an error
    if (kind == 1 && growable.length < 0)
        std::abort();
    vx_buffer_free(&growable);
    vx_buffer_free(&growableHead);
    return 0;
}
