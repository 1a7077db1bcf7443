// The writers: compact and indented text of a value tree.
#include "json_private.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace json_internal;

namespace {

// The writers' output: a cursor into a buffer that grows by doubling. Every token first asks for
// room for all it may write, then writes without further checks. With a sink the buffer is a
// window instead: what it holds goes to the sink whenever a token needs more room than is left.
constexpr size_t kSinkWindow = 64 * 1024;
struct Out
{
    char *data = nullptr;
    char *w = nullptr;
    char *limit = nullptr;
    JsonSink sink = nullptr;
    void *context = nullptr;
    ~Out() { std::free(data); }
    bool flush()
    {
        if (w > data && sink(context, data, size_t(w - data)) != 0)
            return false;
        w = data;
        return true;
    }
    bool grow(size_t n)
    {
        if (sink && data) {
            if (!flush())
                return false;
            if (size_t(limit - w) >= n)
                return true;
        }
        size_t used = size_t(w - data);
        size_t cap = size_t(limit - data);
        size_t want = cap ? cap * 2 : sink ? kSinkWindow : 4096;
        if (want < used + n)
            want = used + n;
        if (want < used)
            return false;
        char *d = static_cast<char *>(std::realloc(data, want));
        if (!d)
            return false;
        data = d;
        w = d + used;
        limit = d + want;
        return true;
    }
    bool room(size_t n) { return size_t(limit - w) >= n || grow(n); }
};

// A line feed followed by the indentation of as many levels as fit; deeper levels take several
// copies of the blanks.
constexpr size_t kIndentLevels = 32;
struct IndentRun
{
    char bytes[1 + kIndentLevels * 4 + 16]; // 16 spare, for copies in whole 16-byte pieces
    IndentRun()
    {
        bytes[0] = '\n';
        std::memset(bytes + 1, ' ', sizeof bytes - 1);
    }
};
const IndentRun kIndent;

} // namespace

// Line feed and indentation for depth levels.
static bool writeBreak(Out &out, size_t depth)
{
    size_t n = depth * 4;
    // Fixed-size pieces compile to plain moves; the bytes written past the break are scratch
    // that the next token overwrites.
    if (!out.room(n + 1 + 16))
        return false;
    if (n <= kIndentLevels * 4) {
        for (size_t i = 0; i < n + 1; i += 16)
            std::memcpy(out.w + i, kIndent.bytes + i, 16);
        out.w += n + 1;
        return true;
    }
    *out.w++ = '\n';
    while (n > 0) {
        size_t k = n < kIndentLevels * 4 ? n : kIndentLevels * 4;
        std::memcpy(out.w, kIndent.bytes + 1, k);
        out.w += k;
        n -= k;
    }
    return true;
}

static bool writeNumber(Out &out, double x)
{
    if (!out.room(40))
        return false;
    // Whole numbers below 1e15 are exact and "%1.17g" writes them as plain digits; writing them
    // directly is much faster than the general conversion. Zero goes the general way for "-0".
    if (x != 0 && std::fabs(x) < 1e15 && x == std::trunc(x)) {
        out.w = std::to_chars(out.w, out.w + 40, static_cast<int64_t>(x)).ptr;
    } else {
        // Locale-independent, and the same text as "%1.17g" in the C locale.
        out.w = std::to_chars(out.w, out.w + 40, x, std::chars_format::general, 17).ptr;
    }
    return true;
}

// 0: copied unchanged; 'u': \u00xx; otherwise the letter after the backslash.
static const char kEscape[256] = {
    'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'b', 't', 'n', 'u', 'f', 'r', 'u', 'u', 'u',  'u', 'u',
    'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 0,   0,   '"', 0,    0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   '/', 0,   0,   0,   0,   0,   0,   0,    0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   '\\',
};

// The quoted, escaped string; tail more bytes of room are asked for after the closing quote, so
// the caller's next few bytes need no check of their own.
static bool writeString(Out &out, const char *s, size_t tail)
{
    size_t len = std::strlen(s);
    // Room for the text unescaped; every escape asks for its extra bytes when it comes.
    if (!out.room(len + 2 + tail))
        return false;
    char *w = out.w;
    *w++ = '"';
    const char *p = s;
    const char *end = s + len;
    for (;;) {
        // Plain bytes go over eight at a time.
        while (end - p >= 8) {
            uint64_t x = load8(p);
            uint64_t marks = stringStops(x, true);
            if (marks) {
                unsigned k = firstMarked(marks);
                std::memcpy(w, p, k);
                w += k;
                p += k;
                break;
            }
            std::memcpy(w, p, 8);
            w += 8;
            p += 8;
        }
        while (p < end && !kEscape[static_cast<unsigned char>(*p)])
            *w++ = *p++;
        if (p == end)
            break;
        auto c = static_cast<unsigned char>(*p++);
        out.w = w;
        // The rest unescaped, this escape (at most 6 bytes), the closing quote and the tail.
        if (!out.room(size_t(end - p) + 6 + 1 + tail))
            return false;
        w = out.w;
        char e = kEscape[c];
        *w++ = '\\';
        if (e == 'u') {
            static const char hex[] = "0123456789abcdef";
            w[0] = 'u';
            w[1] = '0';
            w[2] = '0';
            w[3] = hex[c >> 4];
            w[4] = hex[c & 15];
            w += 5;
        } else {
            *w++ = e;
        }
    }
    *w++ = '"';
    out.w = w;
    return true;
}

namespace {
struct WriteFrame
{
    const JsonValue *container;
    uint32_t next;
};
} // namespace

// Writes without recursion: however deep a tree built by setters is, the stack is not at risk.
template <bool Pretty> static bool serialize(Out &out, const JsonValue *root)
{
    Stack<WriteFrame> frames;
    const JsonValue *v = root;
    for (;;) {
        // Write v (a container only opens; its members follow through the frame stack).
        if (!v)
            return false;
        switch (v->kind) {
        case JV_NULL:
            if (!out.room(4))
                return false;
            std::memcpy(out.w, "null", 4);
            out.w += 4;
            break;
        case JV_BOOLEAN:
            if (!out.room(5))
                return false;
            if (v->u.boolean) {
                std::memcpy(out.w, "true", 4);
                out.w += 4;
            } else {
                std::memcpy(out.w, "false", 5);
                out.w += 5;
            }
            break;
        case JV_NUMBER:
            if (!writeNumber(out, v->u.num))
                return false;
            break;
        case JV_INT64:
            if (!out.room(24))
                return false;
            *out.w++ = 'L';
            out.w = std::to_chars(out.w, out.w + 23, v->u.i64).ptr;
            break;
        case JV_STRING:
        case JV_STRING_REF: {
            const char *s = valueText(v);
            if (!s || !writeString(out, s, 0))
                return false;
            break;
        }
        case JV_OBJECT:
        case JV_ARRAY: {
            bool isObject = v->kind == JV_OBJECT;
            uint32_t count = isObject ? objectOf(v)->count : arrayOf(v)->count;
            if (!out.room(2))
                return false;
            *out.w++ = isObject ? '{' : '[';
            if (count == 0)
                *out.w++ = isObject ? '}' : ']';
            else if (!frames.push({v, 0}))
                return false;
            break;
        }
        default:
            return false;
        }

        // Find the next value to write, closing finished containers.
        v = nullptr;
        while (frames.size > 0) {
            WriteFrame &f = frames.data[frames.size - 1];
            bool isObject = f.container->kind == JV_OBJECT;
            uint32_t count = isObject ? objectOf(f.container)->count : arrayOf(f.container)->count;
            if (f.next < count) {
                if (f.next > 0) {
                    if (!out.room(1))
                        return false;
                    *out.w++ = ',';
                }
                if (Pretty && !writeBreak(out, frames.size))
                    return false;
                if (isObject) {
                    const JsonMember &m = objectOf(f.container)->members[f.next];
                    if (!writeString(out, m.name, 2))
                        return false;
                    *out.w++ = ':';
                    if (Pretty)
                        *out.w++ = ' ';
                    v = m.value;
                } else {
                    v = arrayOf(f.container)->items[f.next];
                }
                ++f.next;
                break;
            }
            --frames.size;
            if (Pretty && !writeBreak(out, frames.size))
                return false;
            if (!out.room(1))
                return false;
            *out.w++ = isObject ? '}' : ']';
        }
        if (!v)
            break;
    }
    return true;
}

// The whole text as one zero-terminated block; its length (without the zero) in *len when given.
template <bool Pretty> static char *serializeText(const JsonValue *root, size_t *len)
{
    Out out;
    if (!serialize<Pretty>(out, root) || !out.room(1))
        return nullptr;
    *out.w = '\0';
    size_t size = size_t(out.w - out.data) + 1;
    char *text = static_cast<char *>(std::realloc(out.data, size));
    if (!text)
        text = out.data;
    out.data = nullptr;
    if (len)
        *len = size - 1;
    return text;
}

char *jv_serialize(const JsonValue *v)
{
    return v ? serializeText<false>(v, nullptr) : nullptr;
}

char *jv_serialize_pretty(const JsonValue *v)
{
    return v ? serializeText<true>(v, nullptr) : nullptr;
}

char *jv_serialize_pretty_len(const JsonValue *v, size_t *len)
{
    if (len)
        *len = 0;
    return v ? serializeText<true>(v, len) : nullptr;
}

template <bool Pretty> static int32_t writeTo(const JsonValue *v, JsonSink sink, void *context)
{
    if (!v || !sink)
        return -1;
    Out out;
    out.sink = sink;
    out.context = context;
    return serialize<Pretty>(out, v) && out.flush() ? 0 : -1;
}

int32_t jv_write(const JsonValue *v, JsonSink sink, void *context)
{
    return writeTo<false>(v, sink, context);
}

int32_t jv_write_pretty(const JsonValue *v, JsonSink sink, void *context)
{
    return writeTo<true>(v, sink, context);
}

void jv_free_text(char *t)
{
    std::free(t);
}
