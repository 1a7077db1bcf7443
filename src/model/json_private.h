#pragma once
// Internals of the JSON value tree, shared by json_value.cpp (values, containers, paths and the
// release of chunks), json_read.cpp (the reader) and json_write.cpp (the writers): the record
// layouts and the few helpers more than one of them needs. Nothing outside src/model includes
// this; the interface is json.h.

#include "json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Memory layout, chosen so that a document read from a file costs few heap blocks and few bytes:
// - a value is 16 bytes: its kind, whether a container holds it, where its storage lives and
//   its payload. A container's record follows its value directly, in the same block, so each
//   finds the other by a fixed offset; an object value's payload is its member index (below);
// - values made by the operations are blocks of their own: a string value and its text are one
//   block, an object or array value and its record are one block;
// - the reader carves everything it builds out of large chunks, one run of chunks per read. Each
//   finished container takes one stretch of a chunk: its value and record, its member array,
//   (for objects) the bytes of every member name, its scalar members and their texts. A chunk
//   starts with a count of the values living in it and its size, and is released when the last
//   of its values is; each value finds its chunk through its `home` offset. A member detached
//   from a parsed tree therefore stays valid after the rest of the tree is freed (and keeps its
//   chunk alive until it goes itself);
// - arrays grown later by setters live in a block of their own, so that the original storage
//   inside a chunk is simply abandoned and released with the chunk. Whether a member array or a
//   name must be freed one by one is told by whether it lies inside the value's chunk;
// - an object of kIndexedMembers members or more gets a hash index of its member names the first
//   time a name is looked up in it (a block of its own, freed with the object), which every
//   later insertion, removal and exchange of members keeps in step. Smaller objects, and large
//   ones nobody looks into (a document read only to be written out again), are scanned.
//
// No value points to its container: a value only knows that one holds it. The walks that need to
// go back up (freeing a tree, the check that a value is not set below itself) keep their own path.

struct JsonMemberIndex;

struct JsonValue
{
    uint8_t kind = 0;
    uint8_t held = 0; // 1 while a container holds the value
    uint16_t spare = 0;
    uint32_t home = 0; // 0: a block of its own; else the distance to its chunk in 8 bytes
    union {
        char *str;
        const char *ref;
        double num;
        int32_t boolean;
        int64_t i64;
        JsonMemberIndex *index; // objects: null until the first lookup in a large object
    } u{};
};

static_assert(sizeof(JsonValue) == 16, "a value is meant to take 16 bytes");

struct JsonMember
{
    char *name;
    JsonValue *value;
};

struct JsonObject
{
    JsonMember *members = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};

struct JsonArray
{
    JsonValue **items = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};

namespace json_internal {

// Counts a change to some value tree (see jv_change_count).
void noteChange();

// Sizes rounded up so that the next part of a shared block stays 8-byte aligned.
constexpr size_t align8(size_t n)
{
    return (n + 7) & ~size_t(7);
}
constexpr size_t kValueSize = align8(sizeof(JsonValue));
constexpr size_t kObjectSize = align8(sizeof(JsonObject));
constexpr size_t kArraySize = align8(sizeof(JsonArray));

// The record of a container value and the value of a record: one follows the other directly.
inline JsonObject *objectOf(const JsonValue *v)
{
    return reinterpret_cast<JsonObject *>(
        const_cast<char *>(reinterpret_cast<const char *>(v) + kValueSize));
}
inline JsonArray *arrayOf(const JsonValue *v)
{
    return reinterpret_cast<JsonArray *>(
        const_cast<char *>(reinterpret_cast<const char *>(v) + kValueSize));
}
inline JsonValue *valueOf(const JsonObject *o)
{
    return reinterpret_cast<JsonValue *>(
        const_cast<char *>(reinterpret_cast<const char *>(o) - kValueSize));
}
inline JsonValue *valueOf(const JsonArray *a)
{
    return reinterpret_cast<JsonValue *>(
        const_cast<char *>(reinterpret_cast<const char *>(a) - kValueSize));
}

// The head of a reader's chunk.
struct Chunk
{
    uint64_t live; // values living in the chunk, plus one while the reader still fills it
    uint64_t size; // bytes, head included
};
constexpr size_t kChunkHead = align8(sizeof(Chunk));

// The hash of a member name, for the reader's check of repeated names and the member index.
// Eight bytes a step: every name of a document read passes through it.
inline uint32_t nameHash(const char *s, size_t len)
{
    constexpr uint64_t kMul = 0x9e3779b97f4a7c15ull;
    uint64_t h = uint64_t(len) * kMul;
    while (len >= 8) {
        uint64_t w;
        std::memcpy(&w, s, 8);
        h = (h ^ w) * kMul;
        h ^= h >> 29;
        s += 8;
        len -= 8;
    }
    uint64_t tail = 0;
    for (size_t i = 0; i < len; ++i)
        tail |= uint64_t(static_cast<unsigned char>(s[i])) << (8 * i);
    h = (h ^ tail) * kMul;
    return uint32_t(h >> 32);
}

// Drops one count on a reader's chunk; the last one releases it.
inline void releaseChunk(Chunk *c)
{
    if (--c->live == 0)
        std::free(c);
}

// The text of a string value (kinds 2 and 8); null for a null v or another kind.
inline const char *valueText(const JsonValue *v)
{
    if (!v)
        return nullptr;
    if (v->kind == JV_STRING)
        return v->u.str;
    if (v->kind == JV_STRING_REF)
        return v->u.ref;
    return nullptr;
}

// A detached string value holding a copy of the len bytes at text; null when out of memory.
JsonValue *newStringValue(const char *text, size_t len);
// A detached scalar value of the kind, its payload zero; null when out of memory.
JsonValue *newScalar(int32_t kind);
// Frees root and everything below it, whatever the depth (whether root is held is not looked at).
void freeTree(JsonValue *root);
// Position of the member named by the len bytes at name (no zero among them); -1 when absent.
// Builds the object's index on the first lookup in a large object.
int64_t findMember(const JsonObject *o, const char *name, size_t len);
// Frees the member at position i (< count), the members after it moving up one.
void removeAtKeepingOrder(JsonObject *o, uint32_t i);
// Exchanges the members at positions i and j (both below the count), index included.
void swapMembers(JsonObject *o, uint32_t i, uint32_t j);
// Moves the member at position from to position to (both below the count), the members between
// shifting by one, index included.
void moveMember(JsonObject *o, uint32_t from, uint32_t to);

// --- byte scanning eight at a time ------------------------------------------------------------

constexpr uint64_t kAllBytes = 0x0101010101010101ull;
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kHigh = 0x8080808080808080ull;

inline uint64_t load8(const char *p)
{
    uint64_t x;
    std::memcpy(&x, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    x = __builtin_bswap64(x);
#endif
    return x; // the first byte in the lowest bits
}

// Marks (high bit set) exactly the bytes of x that are zero; no false marks.
inline uint64_t zeroBytes(uint64_t x)
{
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// Byte position of the lowest byte whose high bit is set in marks (marks != 0).
inline unsigned firstMarked(uint64_t marks)
{
    return unsigned(__builtin_ctzll(marks & kHigh)) / 8;
}

// Marks the bytes where a string scan must stop: a double quote, a backslash, a byte below 0x20
// and, when slash is set, '/'.
inline uint64_t stringStops(uint64_t x, bool slash)
{
    uint64_t m = zeroBytes(x ^ (kAllBytes * '"')) | zeroBytes(x ^ (kAllBytes * '\\'));
    // A byte below 0x20 has none of the bits 0x60 and no high bit.
    m |= zeroBytes(x & (kAllBytes * 0xE0));
    if (slash)
        m |= zeroBytes(x ^ (kAllBytes * '/'));
    return m;
}

// --- growable scratch storage (no exceptions, standard heap) -----------------------------------

template <typename T> struct Stack
{
    T *data = nullptr;
    size_t size = 0;
    size_t cap = 0;
    ~Stack() { std::free(data); }
    bool reserve(size_t n)
    {
        if (n <= cap)
            return true;
        size_t c = cap ? cap : 64;
        while (c < n)
            c *= 2;
        T *d = static_cast<T *>(std::realloc(data, c * sizeof(T)));
        if (!d)
            return false;
        data = d;
        cap = c;
        return true;
    }
    bool push(const T &x)
    {
        if (size == cap && !reserve(size + 1))
            return false;
        data[size++] = x;
        return true;
    }
};

} // namespace json_internal
