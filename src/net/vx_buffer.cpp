/*
 * Manages a byte buffer whose storage may belong to the caller or to the heap, told apart by
 * comparing data with initial. Appending and resizing both go through the reserve step, which may
 * move the bytes, so pointers into the buffer must be fetched again after growth.
 */
#include "net/vx_buffer.h"

#include "net/vx_debug.h"

#include <climits>
#include <cstdlib>
#include <cstring>

void vx_buffer_init(vx_buffer *buf, char *initial, unsigned capacity, int step)
{
    if (!buf)
        return;
    buf->initial = initial;
    buf->data = initial;
    buf->capacity = initial ? capacity : 0;
    buf->initial_capacity = buf->capacity;
    buf->step = step;
    buf->length = 0;
}

void vx_buffer_free(vx_buffer *buf)
{
    if (!buf)
        return;
    if (buf->data != buf->initial)
        std::free(buf->data);
    buf->data = buf->initial;
    buf->capacity = buf->initial_capacity;
    buf->length = 0;
}

bool vx_buffer_reserve(vx_buffer *buf, unsigned need)
{
    if (!buf)
        return false;
    // The strict comparison keeps one byte spare beyond need, which leaves room for a terminating
    // zero.
    if (need < buf->capacity)
        return true;
    unsigned step = buf->step > 0 ? static_cast<unsigned>(buf->step) : 1024u;
    // The length is an int, so storage beyond INT_MAX bytes could never be used.
    if (need >= static_cast<unsigned>(INT_MAX)) {
        vx_debug("..\\base\\vx_buffer", "vx_buffer_reserve", 31, 1, "realloc:%zd",
                 static_cast<size_t>(need));
        return false;
    }
    // With capacity 16 and step 0, a need of 100 gives 1040 bytes, while a need of 2000 gives
    // 2001. The test against UINT_MAX keeps the sum from wrapping.
    unsigned grown = buf->capacity <= UINT_MAX - step ? buf->capacity + step : UINT_MAX;
    if (grown <= need)
        grown = need + 1;
    char *p;
    // The caller's storage did not come from malloc and cannot go to realloc, so its used bytes
    // are copied to a new block.
    if (buf->data == buf->initial) {
        p = static_cast<char *>(std::malloc(grown));
        if (p && buf->length > 0)
            std::memcpy(p, buf->data, static_cast<size_t>(buf->length));
    } else {
        p = static_cast<char *>(std::realloc(buf->data, grown));
    }
    // A failed realloc leaves the old block valid; data is assigned only after this check, so the
    // contents survive.
    if (!p) {
        vx_debug("..\\base\\vx_buffer", "vx_buffer_reserve", 31, 1, "realloc:%zd",
                 static_cast<size_t>(need));
        return false;
    }
    buf->data = p;
    buf->capacity = grown;
    return true;
}

bool vx_buffer_resize(vx_buffer *buf, unsigned length)
{
    if (!vx_buffer_reserve(buf, length))
        return false;
    buf->length = static_cast<int>(length);
    return true;
}

bool vx_buffer_append(vx_buffer *buf, const void *bytes, unsigned n)
{
    if (!buf || (n > 0 && !bytes))
        return false;
    unsigned used = static_cast<unsigned>(buf->length);
    // Compared by subtraction, so used + n can neither wrap nor exceed the int length.
    if (n > static_cast<unsigned>(INT_MAX) - used)
        return false;
    if (!vx_buffer_reserve(buf, used + n))
        return false;
    if (n > 0)
        std::memcpy(buf->data + used, bytes, n);
    buf->length += static_cast<int>(n);
    return true;
}

char *vx_buffer_cstr(vx_buffer *buf, int *length_out)
{
    if (!buf)
        return nullptr;
    if (length_out)
        *length_out = buf->length;
    unsigned used = static_cast<unsigned>(buf->length);
    if (used >= buf->capacity && !vx_buffer_reserve(buf, used + 1))
        return nullptr;
    // The zero byte is not counted in length, so the next append overwrites it.
    buf->data[used] = '\0';
    return buf->data;
}
