// The reader: text to a value tree, and the copy of a tree, which builds as a read of the tree's
// text would without the text. Everything a read builds is carved out of its own run of chunks
// (see json_private.h), each finished container in one stretch.
#include "json_private.h"
#include "model/hexdigit.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace json_internal;

namespace {

constexpr int kMaxDepth = 2048;

// Bytes growing by doubling. A failed growth sticks, so a run of puts needs one check at its end.
struct Text
{
    char *data = nullptr;
    size_t size = 0;
    size_t cap = 0;
    bool failed = false;
    ~Text() { std::free(data); }
    bool reserve(size_t extra)
    {
        if (failed)
            return false;
        if (size + extra <= cap)
            return true;
        size_t c = cap ? cap : 256;
        while (c < size + extra)
            c *= 2;
        char *d = static_cast<char *>(std::realloc(data, c));
        if (!d) {
            failed = true;
            return false;
        }
        data = d;
        cap = c;
        return true;
    }
    void put(char c)
    {
        if (size < cap || reserve(1))
            data[size++] = c;
    }
    void put(const char *s, size_t n)
    {
        if (n && reserve(n)) {
            std::memcpy(data + size, s, n);
            size += n;
        }
    }
};

// A member read but not yet placed: a finished container (value), or a scalar held inline
// until its container's block is built (value null; a string's text is in Reader::strings).
struct Member
{
    JsonValue *value;
    size_t nameOffset; // into Reader::names; unused for array items
    uint32_t nameLength;
    uint32_t hash;
    int32_t kind;
    uint32_t textLength; // strings: bytes before the terminator
    union {
        double num;
        int64_t i64;
        int32_t boolean;
        size_t textOffset; // into Reader::strings
    } u;
};

struct Frame
{
    bool isObject;
    size_t firstMember; // index into Reader::members
    size_t firstName;   // offset into Reader::names
    size_t firstString; // offset into Reader::strings
    // Duplicate-name index for large objects: open addressing over member indexes + 1.
    uint32_t *index;
    uint32_t indexCap;
    // The member name awaiting its value (objects only).
    size_t pendingName;
    uint32_t pendingLength;
    uint32_t pendingHash;
    uint64_t pendingAt; // where the pending name starts in the whole text
};

enum class Step {
    Value, // a value of any kind, at the nesting of the open containers
    Name,  // a member name and its colon, in the innermost open object
    Place, // the value in the free slot goes to the innermost open container, or is the result
    Next,  // after a member: a comma and the next member, or the close
    Close, // the close of the innermost open container
    More,  // the step needs bytes past the piece: run it again with more
    Done,
    Fail,
};

struct Reader
{
    const char *p = nullptr;
    const char *end = nullptr;
    // Where the text in memory starts and its offset in the whole text: the whole text for the
    // readers over memory, the current piece (with what is kept of the one before) for a source.
    const char *start = nullptr;
    uint64_t base = 0;
    // No byte of the text comes after end: always for the readers over memory, for a source once
    // it has ended, failed or given a zero byte. Until then a token reader that would decide on
    // a byte at or past end asks for more instead (Step::More), before it changes any state and
    // with r.p where the step is to start again over a longer piece.
    bool last = true;
    Stack<Member> members;
    Stack<Frame> frames;
    Text names;   // bytes of the member names of every open object
    Text strings; // texts of the string members of every open container
    Text scratch; // decoded string bytes
    // The chunk being filled (the reader holds one count on it). Records fill it from the front
    // (up to used), name and text bytes from the back (from top on), so bytes need no padding.
    Chunk *chunk = nullptr;
    size_t used = 0;
    size_t top = 0;
    size_t chunkSize = 0;        // size of an ordinary chunk
    JsonValue *result = nullptr; // the root, once read
    bool unclosed = false;       // the failure is an object that does not close: print it
    // The failure is a name given twice in one object, whose second one starts at duplicateAt.
    bool duplicate = false;
    uint64_t duplicateAt = 0;
    // A source and the piece storage it fills.
    JsonSource source = nullptr;
    void *context = nullptr;
    char *piece = nullptr;
    size_t pieceCap = 0;
    bool sourceEnded = false;  // the source has said it has nothing more
    bool sourceFailed = false; // ... by failing
};

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Failure at the end of the text, or a request for more of it.
inline Step needMore(const Reader &r)
{
    return r.last ? Step::Fail : Step::More;
}

} // namespace

// Indented text is mostly runs of blanks, so those are skipped eight bytes at a time.
static void skipSpace(Reader &r)
{
    const char *p = r.p;
    const char *end = r.end;
    while (p < end) {
        if (*p == ' ') {
            while (end - p >= 8) {
                uint64_t x = load8(p) ^ kAllBytes * ' ';
                if (x) {
                    p += firstMarked(x | ((x & kLow7) + kLow7)); // first byte that is not ' '
                    break;
                }
                p += 8;
            }
            if (p < end && *p == ' ')
                ++p;
            continue;
        }
        if (!isSpace(*p))
            break;
        ++p;
    }
    r.p = p;
}

static bool readHex4(const char *p, const char *end, uint32_t *code)
{
    if (end - p < 4)
        return false;
    uint32_t c = 0;
    for (int i = 0; i < 4; ++i) {
        int h = hexDigitValue(p[i]);
        if (h < 0)
            return false;
        c = c * 16 + uint32_t(h);
    }
    *code = c;
    return true;
}

static void putUtf8(Text &t, uint32_t c)
{
    if (c < 0x80) {
        t.put(char(c));
    } else if (c < 0x800) {
        char b[2] = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        t.put(b, 2);
    } else if (c < 0x10000) {
        char b[3] = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)),
                     char(0x80 | (c & 0x3F))};
        t.put(b, 3);
    } else {
        char b[4] = {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)),
                     char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        t.put(b, 4);
    }
}

// Reads the string at r.p (a double quote): Step::Place when it is read, and then *text/*len give
// the decoded bytes up to the first zero byte, either straight inside the input or in r.scratch;
// Step::Fail or Step::More otherwise, r.p unchanged.
static Step readString(Reader &r, const char **text, size_t *len)
{
    const char *p = r.p + 1;
    const char *start = p;
    // Fast path: no escape at all; plain bytes are passed over eight at a time.
    while (r.end - p >= 8) {
        uint64_t marks = stringStops(load8(p), false);
        if (marks) {
            p += firstMarked(marks);
            break;
        }
        p += 8;
    }
    while (p < r.end) {
        auto c = static_cast<unsigned char>(*p);
        if (c == '"') {
            *text = start;
            *len = size_t(p - start);
            r.p = p + 1;
            return Step::Place;
        }
        if (c == '\\')
            break;
        if (c < 0x20)
            return Step::Fail;
        ++p;
    }
    if (p >= r.end)
        return needMore(r);

    Text &out = r.scratch;
    out.size = 0;
    out.put(start, size_t(p - start));
    while (p < r.end) {
        auto c = static_cast<unsigned char>(*p);
        if (c == '"') {
            if (out.failed)
                return Step::Fail;
            r.p = p + 1;
            *text = out.data ? out.data : "";
            size_t n = out.size;
            const void *nul = out.data ? std::memchr(out.data, 0, n) : nullptr;
            *len = nul ? size_t(static_cast<const char *>(nul) - out.data) : n;
            return Step::Place;
        }
        if (c < 0x20)
            return Step::Fail;
        if (c != '\\') {
            const char *run = p;
            while (p < r.end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20)
                ++p;
            out.put(run, size_t(p - run));
            continue;
        }
        if (p + 1 >= r.end)
            return needMore(r);
        char e = p[1];
        p += 2;
        switch (e) {
        case '"':
            out.put('"');
            break;
        case '\\':
            out.put('\\');
            break;
        case '/':
            out.put('/');
            break;
        case 'b':
            out.put('\b');
            break;
        case 'f':
            out.put('\f');
            break;
        case 'n':
            out.put('\n');
            break;
        case 'r':
            out.put('\r');
            break;
        case 't':
            out.put('\t');
            break;
        case 'u': {
            uint32_t code;
            if (r.end - p < 4)
                return needMore(r);
            if (!readHex4(p, r.end, &code))
                return Step::Fail;
            p += 4;
            if (code >= 0xDC00 && code <= 0xDFFF)
                return Step::Fail;
            if (code >= 0xD800 && code <= 0xDBFF) {
                // The low half, \uXXXX, must follow at once.
                if (!r.last && r.end - p < 6)
                    return Step::More;
                uint32_t low;
                if (r.end - p < 2 || p[0] != '\\' || p[1] != 'u' || !readHex4(p + 2, r.end, &low))
                    return Step::Fail;
                if (low < 0xDC00 || low > 0xDFFF)
                    return Step::Fail;
                p += 6;
                code = 0x10000 + (code - 0xD800) * 0x400 + (low - 0xDC00);
            }
            putUtf8(out, code);
            break;
        }
        default:
            return Step::Fail;
        }
    }
    return needMore(r);
}

static bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The span a C string-to-double conversion would consume at p: an optional '-', a decimal
// mantissa with at least one digit, an optional exponent with digits; null for a hexadecimal
// number. What else the C conversion might take here (inf, nan) is refused by the rules anyway.
static const char *numberSpan(const char *p, const char *end)
{
    const char *q = p;
    if (q < end && *q == '-')
        ++q;
    // The C conversion takes 0x followed by a hexadecimal digit (or a point and one) as a
    // hexadecimal number; the span then holds the 'x', which the number rules refuse.
    if (end - q >= 3 && q[0] == '0' && (q[1] == 'x' || q[1] == 'X')
        && (hexDigitValue(q[2]) >= 0 || (q[2] == '.' && end - q >= 4 && hexDigitValue(q[3]) >= 0)))
        return nullptr;
    size_t digits = 0;
    while (q < end && isDigit(*q)) {
        ++q;
        ++digits;
    }
    if (q < end && *q == '.') {
        ++q;
        while (q < end && isDigit(*q)) {
            ++q;
            ++digits;
        }
    }
    if (digits == 0)
        return p;
    if (q < end && (*q == 'e' || *q == 'E')) {
        const char *e = q + 1;
        if (e < end && (*e == '+' || *e == '-'))
            ++e;
        if (e < end && isDigit(*e)) {
            while (e < end && isDigit(*e))
                ++e;
            q = e;
        }
    }
    return q;
}

static Step readNumber(Reader &r, Member *m)
{
    const char *p = r.p;
    const char *q = numberSpan(p, r.end);
    // The span is decided by up to five bytes from its start (a hexadecimal prefix) and up to
    // three from its end (an exponent that lacks its digits).
    if (!r.last && (r.end - p < 5 || (q && r.end - q < 3)))
        return Step::More;
    if (!q)
        return Step::Fail;
    size_t n = size_t(q - p);
    // A lone '-' converts nothing; taking it for 0 would invent a value.
    if (n == 0)
        return Step::Fail;
    if (n >= 2 && p[0] == '0' && p[1] != '.')
        return Step::Fail;
    if (n >= 3 && p[0] == '-' && p[1] == '0' && p[2] != '.')
        return Step::Fail;
    double x = 0;
    // from_chars reports overflow and an underflow to zero as out of range, but takes a
    // subnormal result as it is, so whatever the writer writes reads back.
    auto res = std::from_chars(p, q, x, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != q || !std::isfinite(x))
        return Step::Fail;
    m->kind = JV_NUMBER;
    m->u.num = x;
    r.p = q;
    return Step::Place;
}

// As the C string-to-signed-64-bit conversion with automatic base, saturating at the limits.
static Step readInt64(Reader &r, Member *m)
{
    const char *start = r.p + 1;
    const char *p = start;
    while (p < r.end && isSpace(*p))
        ++p;
    bool negative = false;
    if (p < r.end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    unsigned base = 10;
    if (p < r.end && *p == '0') {
        if (r.end - p >= 3 && (p[1] == 'x' || p[1] == 'X') && hexDigitValue(p[2]) >= 0) {
            base = 16;
            p += 2;
        } else {
            base = 8;
        }
    }
    uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    uint64_t acc = 0;
    bool over = false;
    const char *digits = p;
    while (p < r.end) {
        int d = hexDigitValue(*p);
        if (d < 0 || unsigned(d) >= base)
            break;
        if (acc > (limit - unsigned(d)) / base)
            over = true;
        else
            acc = acc * base + unsigned(d);
        ++p;
    }
    // Where the digits stop is decided by that byte, the base by up to three bytes before it.
    if (!r.last && r.end - p < 3)
        return Step::More;
    int64_t value = 0;
    if (p == digits) {
        p = start; // nothing converted: reading goes on right after the L
    } else if (over) {
        value = negative ? INT64_MIN : INT64_MAX;
    } else if (negative) {
        value = acc == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(acc);
    } else {
        value = int64_t(acc);
    }
    m->kind = JV_INT64;
    m->u.i64 = value;
    r.p = p;
    return Step::Place;
}

static Step readLiteral(Reader &r, const char *word, size_t n, int32_t kind, int32_t b, Member *m)
{
    if (size_t(r.end - r.p) < n)
        return needMore(r);
    if (std::memcmp(r.p, word, n) != 0)
        return Step::Fail;
    m->kind = kind;
    m->u.boolean = b;
    r.p += n;
    return Step::Place;
}

// A standalone value for a scalar read as the root.
static JsonValue *standalone(const Reader &r, const Member &m)
{
    if (m.kind == JV_STRING)
        return newStringValue(r.strings.data + m.u.textOffset, m.textLength);
    JsonValue *v = newScalar(m.kind);
    if (!v)
        return nullptr;
    switch (m.kind) {
    case JV_NUMBER:
        v->u.num = m.u.num;
        break;
    case JV_INT64:
        v->u.i64 = m.u.i64;
        break;
    default:
        v->u.boolean = m.u.boolean;
        break;
    }
    return v;
}

// Room in one chunk for values of the tree being read: n bytes of records (a multiple of 8) at
// the result and, when bytes is not null, nb bytes of unaligned text at *bytes. *home is the
// chunk, whose count the caller raises by the values it places there. A request larger than a
// quarter of an ordinary chunk gets a chunk of its own, so the rest of the current chunk is not
// abandoned. Null when out of memory.
static char *carve(Reader &r, size_t n, size_t nb, char **bytes, Chunk **home)
{
    auto *base = reinterpret_cast<char *>(r.chunk);
    if (r.chunk && r.top - r.used >= n + nb) {
        char *p = base + r.used;
        r.used += n;
        r.top -= nb;
        if (bytes)
            *bytes = base + r.top;
        *home = r.chunk;
        return p;
    }
    // `home` counts in units of 8 bytes from the chunk start.
    if (n + nb > size_t(UINT32_MAX) * 8 - kChunkHead || n + nb < n)
        return nullptr;
    bool own = n + nb > (r.chunkSize - kChunkHead) / 4;
    size_t size = own ? kChunkHead + n + nb : r.chunkSize;
    auto *c = static_cast<Chunk *>(std::malloc(size));
    if (!c)
        return nullptr;
    c->live = own ? 0 : 1;
    c->size = size;
    base = reinterpret_cast<char *>(c);
    if (!own) {
        if (r.chunk)
            releaseChunk(r.chunk);
        r.chunk = c;
        r.used = kChunkHead + n;
        r.top = size - nb;
    }
    if (bytes)
        *bytes = base + size - nb;
    *home = c;
    return base + kChunkHead;
}

static uint32_t homeOffset(const Chunk *c, const void *p)
{
    return uint32_t((reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(c)) / 8);
}

static JsonValue *emptyContainer(Reader &r, bool isObject)
{
    Chunk *c;
    char *at = carve(r, kValueSize + (isObject ? kObjectSize : kArraySize), 0, nullptr, &c);
    if (!at)
        return nullptr;
    auto *v = new (at) JsonValue;
    v->home = homeOffset(c, v);
    if (isObject) {
        new (at + kValueSize) JsonObject;
        v->kind = JV_OBJECT;
    } else {
        new (at + kValueSize) JsonArray;
        v->kind = JV_ARRAY;
    }
    ++c->live;
    return v;
}

// Builds the finished container of the top frame from its members, in one stretch of a chunk
// sized exactly: the container value and record, the member arrays, the member names, the scalar
// members and their texts.
static JsonValue *finishContainer(Reader &r)
{
    Frame &f = r.frames.data[r.frames.size - 1];
    Member *m = r.members.data + f.firstMember;
    size_t count = r.members.size - f.firstMember;
    size_t scalars = 0;
    for (size_t i = 0; i < count; ++i)
        scalars += m[i].value ? 0 : 1;
    size_t nameBytes = f.isObject ? r.names.size - f.firstName : 0;
    size_t textBytes = r.strings.size - f.firstString;
    size_t arrays = f.isObject ? count * sizeof(JsonMember) : count * sizeof(JsonValue *);
    size_t record = f.isObject ? kObjectSize : kArraySize;
    size_t head = kValueSize + record;
    size_t scalarsAt = head + align8(arrays);
    Chunk *home;
    char *pool;
    char *block = carve(r, scalarsAt + scalars * kValueSize, nameBytes + textBytes, &pool, &home);
    if (!block)
        return nullptr;
    home->live += 1 + scalars;
    auto *v = new (block) JsonValue;
    v->home = homeOffset(home, v);
    char *base = block + head;
    char *text = pool + nameBytes;
    if (textBytes)
        std::memcpy(text, r.strings.data + f.firstString, textBytes);

    JsonObject *o = nullptr;
    JsonArray *a = nullptr;
    if (f.isObject) {
        o = new (block + kValueSize) JsonObject;
        v->kind = JV_OBJECT;
        o->members = reinterpret_cast<JsonMember *>(base);
        if (nameBytes)
            std::memcpy(pool, r.names.data + f.firstName, nameBytes);
        o->count = o->capacity = uint32_t(count);
        r.names.size = f.firstName;
    } else {
        a = new (block + kValueSize) JsonArray;
        v->kind = JV_ARRAY;
        a->items = reinterpret_cast<JsonValue **>(base);
        a->count = a->capacity = uint32_t(count);
    }

    char *next = block + scalarsAt;
    for (size_t i = 0; i < count; ++i) {
        JsonValue *item = m[i].value;
        if (!item) {
            item = new (next) JsonValue;
            item->home = homeOffset(home, item);
            next += kValueSize;
            item->kind = uint8_t(m[i].kind);
            switch (m[i].kind) {
            case JV_STRING:
                item->u.str = text + (m[i].u.textOffset - f.firstString);
                break;
            case JV_NUMBER:
                item->u.num = m[i].u.num;
                break;
            case JV_INT64:
                item->u.i64 = m[i].u.i64;
                break;
            default:
                item->u.boolean = m[i].u.boolean;
                break;
            }
        }
        item->held = 1;
        if (o)
            o->members[i] = JsonMember{pool + (m[i].nameOffset - f.firstName), item};
        else
            a->items[i] = item;
    }
    r.strings.size = f.firstString;
    r.members.size = f.firstMember;
    std::free(f.index);
    --r.frames.size;
    return v;
}

static bool nameEquals(const Reader &r, const Member &m, const char *name, size_t len)
{
    return m.nameLength == len && std::memcmp(r.names.data + m.nameOffset, name, len) == 0;
}

static bool rebuildIndex(Reader &r, Frame &f)
{
    size_t count = r.members.size - f.firstMember;
    uint32_t cap = f.indexCap ? f.indexCap * 2 : 64;
    auto *index = static_cast<uint32_t *>(std::calloc(cap, sizeof(uint32_t)));
    if (!index)
        return false;
    for (size_t i = 0; i < count; ++i) {
        uint32_t slot = r.members.data[f.firstMember + i].hash & (cap - 1);
        while (index[slot])
            slot = (slot + 1) & (cap - 1);
        index[slot] = uint32_t(i + 1);
    }
    std::free(f.index);
    f.index = index;
    f.indexCap = cap;
    return true;
}

// True when the open object of frame f already has the name (the name bytes are the last ones
// in r.names, not yet counted as a member).
static bool hasName(Reader &r, Frame &f, const char *name, size_t len, uint32_t hash)
{
    const Member *m = r.members.data + f.firstMember;
    size_t count = r.members.size - f.firstMember;
    if (!f.index) {
        for (size_t i = 0; i < count; ++i) {
            if (m[i].hash == hash && nameEquals(r, m[i], name, len))
                return true;
        }
        return false;
    }
    for (uint32_t slot = hash & (f.indexCap - 1); f.index[slot];
         slot = (slot + 1) & (f.indexCap - 1)) {
        const Member &x = m[f.index[slot] - 1];
        if (x.hash == hash && nameEquals(r, x, name, len))
            return true;
    }
    return false;
}

static bool indexMember(Reader &r, Frame &f)
{
    size_t count = r.members.size - f.firstMember;
    if (!f.index) {
        if (count < 32)
            return true;
        return rebuildIndex(r, f);
    }
    if (count * 2 > f.indexCap)
        return rebuildIndex(r, f);
    uint32_t hash = r.members.data[r.members.size - 1].hash;
    uint32_t slot = hash & (f.indexCap - 1);
    while (f.index[slot])
        slot = (slot + 1) & (f.indexCap - 1);
    f.index[slot] = uint32_t(count);
    return true;
}

static void printUnclosed(Reader &r)
{
    JsonValue *partial = finishContainer(r);
    if (!partial)
        return;
    char *text = jv_serialize(partial);
    if (text) {
        std::fputs("parse error! last object:", stdout);
        std::fputs(text, stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        jv_free_text(text);
    }
    freeTree(partial);
}

// The reader's count on its current chunk goes when the read ends, whatever the outcome.
static void endRead(Reader &r)
{
    if (r.chunk)
        releaseChunk(r.chunk);
    r.chunk = nullptr;
}

// --- one reader per token kind ------------------------------------------------------------------
//
// A read is a loop of steps: each step reads one token (with the blanks before it) and names the
// step that follows. A value is read straight into the free member slot, the one just past the
// members counted on the stack, and is counted once it has been handed to its container.

static Step readStringValue(Reader &r, Member *m)
{
    const char *s;
    size_t n;
    Step got = readString(r, &s, &n);
    if (got != Step::Place)
        return got;
    if (n > UINT32_MAX)
        return Step::Fail;
    m->kind = JV_STRING;
    m->u.textOffset = r.strings.size;
    m->textLength = uint32_t(n);
    r.strings.put(s, n);
    r.strings.put('\0');
    return r.strings.failed ? Step::Fail : Step::Place;
}

// '{' or '['. An empty container is finished at once; otherwise a frame opens for it and its
// first member or item follows.
static Step openContainer(Reader &r, Member *m, bool isObject)
{
    const char *at = r.p;
    ++r.p;
    skipSpace(r);
    if (r.p >= r.end && !r.last) {
        r.p = at;
        return Step::More;
    }
    if (r.p < r.end && *r.p == (isObject ? '}' : ']')) {
        ++r.p;
        m->value = emptyContainer(r, isObject);
        return m->value ? Step::Place : Step::Fail;
    }
    Frame f{isObject, r.members.size, r.names.size, r.strings.size, nullptr, 0, 0, 0, 0, 0};
    if (!r.frames.push(f))
        return Step::Fail;
    return isObject ? Step::Name : Step::Value;
}

// A value of any kind, told by its first byte.
static Step readValue(Reader &r)
{
    if (r.frames.size > size_t(kMaxDepth))
        return Step::Fail;
    skipSpace(r);
    if (r.members.size == r.members.cap && !r.members.reserve(r.members.size + 1))
        return Step::Fail;
    Member *m = r.members.data + r.members.size;
    *m = Member{};
    if (r.p >= r.end)
        return needMore(r);
    switch (*r.p) {
    case '"':
        return readStringValue(r, m);
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        return readNumber(r, m);
    case 'L':
        return readInt64(r, m);
    case 't':
        return readLiteral(r, "true", 4, JV_BOOLEAN, 1, m);
    case 'f':
        return readLiteral(r, "false", 5, JV_BOOLEAN, 0, m);
    case 'n':
        return readLiteral(r, "null", 4, JV_NULL, 0, m);
    case '[':
    case '{':
        return openContainer(r, m, *r.p == '{');
    default:
        return Step::Fail;
    }
}

// A member name and the colon after it, in the innermost open object. The name waits in the
// frame until its value has been read.
static Step readMemberName(Reader &r)
{
    const char *at = r.p;
    if (r.p >= r.end)
        return needMore(r);
    if (*r.p != '"')
        return Step::Fail;
    const char *s;
    size_t n;
    Step got = readString(r, &s, &n);
    if (got != Step::Place)
        return got;
    if (n > UINT32_MAX)
        return Step::Fail;
    Frame &f = r.frames.data[r.frames.size - 1];
    f.pendingAt = r.base + uint64_t(at - r.start);
    f.pendingName = r.names.size;
    f.pendingLength = uint32_t(n);
    f.pendingHash = nameHash(s, n);
    r.names.put(s, n);
    r.names.put('\0');
    if (r.names.failed)
        return Step::Fail;
    skipSpace(r);
    if (r.p >= r.end && !r.last) {
        r.p = at; // read again with the name
        r.names.size = f.pendingName;
        return Step::More;
    }
    if (r.p >= r.end || *r.p != ':')
        return Step::Fail;
    ++r.p;
    return Step::Value;
}

// After a member or item of the innermost open container: a comma leads to the next member or
// item; a comma just before the close is allowed.
static Step nextMember(Reader &r)
{
    const bool isObject = r.frames.data[r.frames.size - 1].isObject;
    skipSpace(r);
    if (r.p >= r.end && !r.last)
        return Step::More;
    if (r.p < r.end && *r.p == ',') {
        const char *comma = r.p;
        ++r.p;
        skipSpace(r);
        if (r.p >= r.end && !r.last) {
            r.p = comma;
            return Step::More;
        }
        if (r.p < r.end && *r.p != (isObject ? '}' : ']'))
            return isObject ? Step::Name : Step::Value;
    }
    return Step::Close;
}

// Hands the value in the free slot to the innermost open container, under the pending name in
// an object (a name given twice fails the read), or makes it the result at the root; the comma
// or close after it follows.
static Step placeValue(Reader &r)
{
    Member *m = r.members.data + r.members.size;
    if (r.frames.size == 0) {
        r.result = m->value ? m->value : standalone(r, *m);
        return r.result ? Step::Done : Step::Fail;
    }
    Frame &f = r.frames.data[r.frames.size - 1];
    if (f.isObject) {
        const char *name = r.names.data + f.pendingName;
        if (hasName(r, f, name, f.pendingLength, f.pendingHash)) {
            if (m->value)
                freeTree(m->value);
            r.duplicate = true;
            r.duplicateAt = f.pendingAt;
            return Step::Fail;
        }
        m->nameOffset = f.pendingName;
        m->nameLength = f.pendingLength;
        m->hash = f.pendingHash;
    }
    ++r.members.size;
    if (f.isObject && !indexMember(r, f))
        return Step::Fail;
    return nextMember(r); // Step::More: run Step::Next again
}

// '}' or ']' closing the innermost open container. Anything else after a member fails the read;
// in an object, what was read of it is printed as the read ends. The finished container then
// waits in the free slot to be placed in turn.
static Step closeContainer(Reader &r)
{
    bool isObject = r.frames.data[r.frames.size - 1].isObject;
    if (r.p >= r.end && !r.last)
        return Step::More;
    if (r.p >= r.end || *r.p != (isObject ? '}' : ']')) {
        r.unclosed = isObject;
        return Step::Fail;
    }
    ++r.p;
    // The finished container's members are gone from the stack, so the free slot is now the one
    // its first member had.
    JsonValue *done = finishContainer(r);
    if (!done)
        return Step::Fail;
    Member *m = r.members.data + r.members.size;
    *m = Member{};
    m->value = done;
    return Step::Place;
}

// A failed read frees every value read so far and the name indexes of the open frames.
static void abandonRead(Reader &r)
{
    for (size_t i = 0; i < r.members.size; ++i) {
        if (r.members.data[i].value)
            freeTree(r.members.data[i].value);
    }
    for (size_t i = 0; i < r.frames.size; ++i)
        std::free(r.frames.data[i].index);
    endRead(r);
}

// Bytes asked of a source at a time. The piece in memory holds them and what is kept of the
// piece before: the start of the token that crossed its end.
constexpr size_t kPieceBytes = 64 * 1024;

// Marks the text as ended at a zero byte among the n bytes just added at r.end.
static void endAtZero(Reader &r, size_t n)
{
    const void *nul = std::memchr(r.end, 0, n);
    r.end = nul ? static_cast<const char *>(nul) : r.end + n;
    if (nul)
        r.last = true;
}

// One call of the source into the room after r.end; false when it gave nothing.
static bool pull(Reader &r, size_t room)
{
    const int64_t n = r.source(r.context, const_cast<char *>(r.end), room);
    if (n > 0 && uint64_t(n) <= room) {
        endAtZero(r, size_t(n));
        return true;
    }
    r.sourceEnded = true;
    r.sourceFailed = n != 0;
    r.last = true;
    return false;
}

// Keeps the bytes from r.p on and adds at least as many from the source (at least one, and in
// pieces of kPieceBytes), so that a long token read again and again costs twice its length at
// most. False when out of memory.
static bool refill(Reader &r)
{
    const size_t keep = size_t(r.end - r.p);
    const size_t want = keep > 0 ? keep : 1;
    if (keep + want + kPieceBytes > r.pieceCap) {
        size_t cap = r.pieceCap ? r.pieceCap : kPieceBytes;
        while (cap < keep + want + kPieceBytes)
            cap *= 2;
        auto *grown = static_cast<char *>(std::malloc(cap));
        if (!grown)
            return false;
        if (keep)
            std::memcpy(grown, r.p, keep);
        std::free(r.piece);
        r.piece = grown;
        r.pieceCap = cap;
    } else if (keep && r.p != r.piece) {
        std::memmove(r.piece, r.p, keep);
    }
    r.base += uint64_t(r.p - r.start);
    r.start = r.p = r.piece;
    r.end = r.piece + keep;
    while (!r.last && size_t(r.end - r.start) < keep + want)
        pull(r, r.pieceCap - size_t(r.end - r.start));
    return true;
}

// The source is read to its end whatever the outcome, as the readers over memory are given the
// whole text: what follows the root value or a zero byte is read and ignored, and a source that
// fails after them still fails the read.
static void drainSource(Reader &r)
{
    if (!r.source || r.sourceEnded)
        return;
    if (!r.piece) {
        r.piece = static_cast<char *>(std::malloc(kPieceBytes));
        if (!r.piece) {
            r.sourceEnded = r.sourceFailed = true;
            return;
        }
        r.pieceCap = kPieceBytes;
    }
    while (!r.sourceEnded) {
        r.start = r.end = r.piece;
        pull(r, r.pieceCap);
    }
}

// The read over r's text, which is sizeHint bytes long or about that (0: not known).
// Why the calling thread's last read failed, for jv_read_failure.
static thread_local int t_readFailure = JV_READ_SYNTAX;

int jv_read_failure()
{
    return t_readFailure;
}

static JsonValue *runRead(Reader &r, uint64_t *errorOffset, uint64_t sizeHint)
{
    // Chunks of 64 KiB, smaller for short texts; a tree takes about twice the bytes of its text.
    size_t estimate = 65536;
    if (sizeHint > 0 && sizeHint < 65536)
        estimate = align8(size_t(sizeHint) * 2 + 256);
    r.chunkSize = kChunkHead + (estimate < 65536 ? estimate : 65536);
    Step step = Step::Value;
    while (!r.last && r.end - r.p < 3) {
        if (!refill(r)) {
            step = Step::Fail;
            break;
        }
    }
    if (r.end - r.p >= 3 && std::memcmp(r.p, "\xEF\xBB\xBF", 3) == 0)
        r.p += 3;

    for (;;) {
        Step next = Step::Fail;
        switch (step) {
        case Step::Value:
            next = readValue(r);
            break;
        case Step::Name:
            next = readMemberName(r);
            break;
        case Step::Place:
            next = placeValue(r);
            // The member is placed; what needs more is the comma or close after it.
            if (next == Step::More)
                step = Step::Next;
            break;
        case Step::Next:
            next = nextMember(r);
            break;
        case Step::Close:
            next = closeContainer(r);
            break;
        case Step::More:
            next = Step::Fail; // not a step of its own
            break;
        case Step::Done:
            endRead(r);
            drainSource(r);
            if (r.sourceFailed) {
                freeTree(r.result);
                return nullptr;
            }
            return r.result;
        case Step::Fail: {
            const uint64_t stopped = r.duplicate ? r.duplicateAt : r.base + uint64_t(r.p - r.start);
            drainSource(r);
            if (!r.sourceFailed) {
                t_readFailure = r.duplicate ? JV_READ_DUPLICATE_NAME : JV_READ_SYNTAX;
                if (r.unclosed)
                    printUnclosed(r);
                if (errorOffset)
                    *errorOffset = stopped;
            }
            abandonRead(r);
            return nullptr;
        }
        }
        // The step is run again over a longer piece.
        if (next != Step::More)
            step = next;
        else if (r.last || !refill(r))
            step = Step::Fail;
    }
}

static JsonValue *parseRange(const char *text, const char *end, uint64_t *errorOffset)
{
    Reader r;
    r.p = r.start = text;
    r.end = end;
    return runRead(r, errorOffset, uint64_t(end - text));
}

JsonValue *jv_parse(const char *text)
{
    json_internal::noteChange();
    if (!text)
        return nullptr;
    return parseRange(text, text + std::strlen(text), nullptr);
}

JsonValue *jv_parse_n(const char *text, uint64_t len)
{
    return jv_parse_n_at(text, len, nullptr);
}

JsonValue *jv_parse_n_at(const char *text, uint64_t len, uint64_t *error_offset)
{
    json_internal::noteChange();
    if (!text)
        return nullptr;
    const void *nul = std::memchr(text, 0, size_t(len));
    const char *end = nul ? static_cast<const char *>(nul) : text + len;
    return parseRange(text, end, error_offset);
}

JsonValue *jv_parse_source(JsonSource source, void *context, uint64_t size_hint,
                           uint64_t *error_offset)
{
    json_internal::noteChange();
    if (!source)
        return nullptr;
    Reader r;
    r.source = source;
    r.context = context;
    r.last = false;
    JsonValue *result = runRead(r, error_offset, size_hint);
    std::free(r.piece);
    return result;
}

// --- copies -----------------------------------------------------------------------------------
//
// A copy walks the source depth first and hands every member to the same building steps the
// reader uses, so it is laid out as a read of the source's text would be: each container in one
// stretch of a chunk, its scalar members and their texts with it.

namespace {

struct CopyStep
{
    const JsonValue *container;
    uint32_t next;
};

} // namespace

// The member at i of container c (and its name, for objects).
static const JsonValue *memberAt(const JsonValue *c, uint32_t i, const char **name)
{
    if (c->kind == JV_OBJECT) {
        const JsonMember &m = objectOf(c)->members[i];
        *name = m.name;
        return m.value;
    }
    *name = nullptr;
    return arrayOf(c)->items[i];
}

static uint32_t countOf(const JsonValue *c)
{
    return c->kind == JV_OBJECT ? objectOf(c)->count : c->kind == JV_ARRAY ? arrayOf(c)->count : 0;
}

// Puts the finished or scalar value in the free slot to the innermost open container, under the
// name the frame holds for an object.
static bool placeCopied(Reader &r)
{
    Frame &f = r.frames.data[r.frames.size - 1];
    Member *m = r.members.data + r.members.size;
    if (f.isObject) {
        m->nameOffset = f.pendingName;
        m->nameLength = f.pendingLength;
    }
    ++r.members.size;
    return true;
}

static JsonValue *copyTree(const JsonValue *root)
{
    switch (root->kind) {
    case JV_STRING:
    case JV_STRING_REF: {
        const char *text = valueText(root);
        return newStringValue(text, std::strlen(text));
    }
    case JV_OBJECT:
    case JV_ARRAY:
        break;
    default: {
        JsonValue *v = newScalar(root->kind);
        if (v)
            v->u = root->u;
        return v;
    }
    }
    Reader r;
    r.chunkSize = kChunkHead + 65536;
    if (countOf(root) == 0) {
        JsonValue *v = emptyContainer(r, root->kind == JV_OBJECT);
        endRead(r);
        return v;
    }
    Stack<CopyStep> walk;
    const Frame first{root->kind == JV_OBJECT, 0, 0, 0, nullptr, 0, 0, 0, 0, 0};
    bool ok = walk.push({root, 0}) && r.frames.push(first);
    JsonValue *result = nullptr;
    while (ok) {
        CopyStep &step = walk.data[walk.size - 1];
        if (step.next == countOf(step.container)) {
            JsonValue *done = finishContainer(r);
            --walk.size;
            ok = done != nullptr;
            if (!ok)
                break;
            if (walk.size == 0) {
                result = done;
                break;
            }
            r.members.data[r.members.size] = Member{};
            r.members.data[r.members.size].value = done;
            placeCopied(r);
            continue;
        }
        const char *name;
        const JsonValue *v = memberAt(step.container, step.next++, &name);
        if (!r.members.reserve(r.members.size + 1)) {
            ok = false;
            break;
        }
        if (name) {
            Frame &f = r.frames.data[r.frames.size - 1];
            const size_t len = std::strlen(name);
            f.pendingName = r.names.size;
            f.pendingLength = uint32_t(len);
            r.names.put(name, len);
            r.names.put('\0');
            if (r.names.failed || len > UINT32_MAX) {
                ok = false;
                break;
            }
        }
        Member *m = r.members.data + r.members.size;
        *m = Member{};
        const bool container = v->kind == JV_OBJECT || v->kind == JV_ARRAY;
        if (container && countOf(v) > 0) {
            const Frame f{v->kind == JV_OBJECT,
                          r.members.size,
                          r.names.size,
                          r.strings.size,
                          nullptr,
                          0,
                          0,
                          0,
                          0,
                          0};
            ok = r.frames.push(f) && walk.push({v, 0});
            continue;
        }
        if (container) {
            m->value = emptyContainer(r, v->kind == JV_OBJECT);
            ok = m->value != nullptr;
        } else if (const char *text = valueText(v)) {
            const size_t len = std::strlen(text);
            m->kind = JV_STRING;
            m->u.textOffset = r.strings.size;
            m->textLength = uint32_t(len);
            r.strings.put(text, len);
            r.strings.put('\0');
            ok = !r.strings.failed && len <= UINT32_MAX;
        } else {
            m->kind = v->kind;
            switch (v->kind) {
            case JV_NUMBER:
                m->u.num = v->u.num;
                break;
            case JV_INT64:
                m->u.i64 = v->u.i64;
                break;
            default:
                m->u.boolean = v->u.boolean;
                break;
            }
        }
        if (ok)
            placeCopied(r);
    }
    if (!ok) {
        abandonRead(r);
        return nullptr;
    }
    endRead(r);
    return result;
}

JsonValue *jv_copy(const JsonValue *v)
{
    json_internal::noteChange();
    return v ? copyTree(v) : nullptr;
}
