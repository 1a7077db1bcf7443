/*
 * Percent-escapes text in one pass from source to destination. Each byte is copied, written as a
 * three-character escape, or skipped over as part of an escape already present, and both public
 * functions share that loop.
 */
#include "net/vx_url.h"

#include <cstring>

static bool isUpperHex(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

static bool keptAsIs(unsigned char c)
{
    // This range check also keeps zero away from strchr, which would find it as the list's
    // terminator.
    if (c < 0x20 || c > 0x7E)
        return false;
    return std::strchr(" #%&+:;<=>?@[\\]^`{|}\"", c) == nullptr;
}

unsigned vx_url_escape(const char *src, const char *src_end, char *dst, unsigned dst_capacity,
                       int escape_every_percent)
{
    if (!src || !dst || dst_capacity == 0)
        return 0;
    static const char hex[] = "0123456789ABCDEF";
    const unsigned limit = dst_capacity - 1;
    unsigned w = 0;
    const char *p = src;
    auto inRange = [&](const char *q) { return src_end ? q < src_end : *q != '\0'; };
    while (inRange(p) && w < limit) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\0')
            break;
        // The tests run left to right, so p[2] is not read when p[1] is already the end. "%2F"
        // passes through, while "%2f" becomes "%252f".
        if (c == '%' && !escape_every_percent && inRange(p + 1)
            && isUpperHex(static_cast<unsigned char>(p[1])) && inRange(p + 2)
            && isUpperHex(static_cast<unsigned char>(p[2]))) {
            if (limit - w < 3)
                break;
            std::memcpy(dst + w, p, 3);
            w += 3;
            p += 3;
            continue;
        }
        if (keptAsIs(c)) {
            dst[w++] = static_cast<char>(c);
        } else {
            // With dst_capacity 5 the limit is 4: "ab c" stops after "ab", since the two bytes
            // left cannot hold "%20".
            if (limit - w < 3)
                break;
            dst[w++] = '%';
            dst[w++] = hex[c >> 4];
            dst[w++] = hex[c & 15];
        }
        ++p;
    }
    dst[w] = '\0';
    return w;
}

char *vx_url_escape_str(const char *src, char *dst, unsigned dst_capacity)
{
    return vx_url_escape(src, nullptr, dst, dst_capacity, 0) > 0 ? dst : nullptr;
}
