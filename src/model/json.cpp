#include "json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// Memory layout, chosen so that a document read from a file costs few heap blocks:
// - values made by the operations are blocks of their own: a string value and its text are one
//   block, an object or array value and its record are one block;
// - the reader carves everything it builds out of large chunks, one run of chunks per read. Each
//   finished container takes one stretch of a chunk: its value and record, its member arrays,
//   (for objects) the bytes of every member name, its scalar members and their texts. A chunk
//   starts with a count of the values living in it and its size, and is released when the last
//   of its values is; each value finds its chunk through its `home` offset. A member detached
//   from a parsed tree therefore stays valid after the rest of the tree is freed (and keeps its
//   chunk alive until it goes itself);
// - arrays grown later by setters live in a block of their own, so that the original storage
//   inside a chunk is simply abandoned and released with the chunk. Whether member arrays or a
//   name must be freed one by one is told by whether they lie inside the value's chunk.

struct JsonValue
{
    JsonValue *parent = nullptr;
    int32_t kind = 0;
    uint32_t home = 0; // 0: a block of its own; else the distance to its chunk in 8 bytes
    union {
        char *str;
        const char *ref;
        double num;
        JsonObject *obj;
        JsonArray *arr;
        int32_t boolean;
        int64_t i64;
    } u{};
};

struct JsonObject
{
    JsonValue *wrapping = nullptr;
    char **names = nullptr;
    uint32_t *hashes = nullptr;
    JsonValue **values = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};

struct JsonArray
{
    JsonValue *wrapping = nullptr;
    JsonValue **items = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};

namespace {

constexpr int kMaxDepth = 2048;

// Sizes rounded up so that the next part of a shared block stays 8-byte aligned.
constexpr size_t align8(size_t n)
{
    return (n + 7) & ~size_t(7);
}
constexpr size_t kValueSize = align8(sizeof(JsonValue));
constexpr size_t kObjectSize = align8(sizeof(JsonObject));
constexpr size_t kArraySize = align8(sizeof(JsonArray));

// The head of a reader's chunk.
struct Chunk
{
    uint64_t live; // values living in the chunk, plus one while the reader still fills it
    uint64_t size; // bytes, head included
};
constexpr size_t kChunkHead = align8(sizeof(Chunk));

} // namespace

static uint32_t nameHash(const char *s, size_t len)
{
    uint32_t h = 0;
    uint32_t a = 63689;
    for (size_t i = 0; i < len; ++i) {
        h = h * a + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(s[i])));
        a *= 378551u;
    }
    return h;
}

static JsonValue *newObjectValue(size_t extra)
{
    void *block = std::malloc(kValueSize + kObjectSize + extra);
    if (!block)
        return nullptr;
    auto *v = new (block) JsonValue;
    auto *o = new (static_cast<char *>(block) + kValueSize) JsonObject;
    v->kind = JV_OBJECT;
    v->u.obj = o;
    o->wrapping = v;
    return v;
}

static JsonValue *newArrayValue(size_t extra)
{
    void *block = std::malloc(kValueSize + kArraySize + extra);
    if (!block)
        return nullptr;
    auto *v = new (block) JsonValue;
    auto *a = new (static_cast<char *>(block) + kValueSize) JsonArray;
    v->kind = JV_ARRAY;
    v->u.arr = a;
    a->wrapping = v;
    return v;
}

static JsonValue *newStringValue(const char *text, size_t len)
{
    void *block = std::malloc(kValueSize + len + 1);
    if (!block)
        return nullptr;
    auto *v = new (block) JsonValue;
    char *s = static_cast<char *>(block) + kValueSize;
    if (len)
        std::memcpy(s, text, len);
    s[len] = '\0';
    v->kind = JV_STRING;
    v->u.str = s;
    return v;
}

static JsonValue *newScalar(int32_t kind)
{
    void *block = std::malloc(sizeof(JsonValue));
    if (!block)
        return nullptr;
    auto *v = new (block) JsonValue;
    v->kind = kind;
    return v;
}

static Chunk *chunkOf(const JsonValue *v)
{
    if (v->home == 0)
        return nullptr;
    return reinterpret_cast<Chunk *>(reinterpret_cast<uintptr_t>(v) - uintptr_t(v->home) * 8);
}

// True when p lies inside the chunk that holds v (then it is released with the chunk).
static bool inChunkOf(const JsonValue *v, const void *p)
{
    const Chunk *c = chunkOf(v);
    if (!c)
        return false;
    auto start = reinterpret_cast<uintptr_t>(c);
    auto at = reinterpret_cast<uintptr_t>(p);
    return at >= start && at - start < c->size;
}

static void releaseChunk(Chunk *c)
{
    if (--c->live == 0)
        std::free(c);
}

static void freeName(JsonObject *o, char *name)
{
    if (!inChunkOf(o->wrapping, name))
        std::free(name);
}

// Member arrays of a block of their own (not inside the value's chunk) are freed on growth and
// with the value.
static bool ownArrays(const JsonValue *wrapping, const void *arrays)
{
    return arrays && !inChunkOf(wrapping, arrays);
}

// Releases the storage of one value whose containers are already empty.
static void releaseShell(JsonValue *v)
{
    if (v->kind == JV_OBJECT) {
        if (ownArrays(v, v->u.obj->values))
            std::free(v->u.obj->values);
    } else if (v->kind == JV_ARRAY) {
        if (ownArrays(v, v->u.arr->items))
            std::free(v->u.arr->items);
    }
    if (Chunk *c = chunkOf(v))
        releaseChunk(c);
    else
        std::free(v);
}

// Frees a whole tree without recursion, so no depth of nesting can exhaust the stack: it walks
// down through the last member of each container, detaching members as it goes, and climbs back
// through the parent pointers.
static void freeTree(JsonValue *root)
{
    JsonValue *cur = root;
    for (;;) {
        if (cur->kind == JV_OBJECT && cur->u.obj->count > 0) {
            JsonObject *o = cur->u.obj;
            uint32_t i = --o->count;
            freeName(o, o->names[i]);
            cur = o->values[i];
            continue;
        }
        if (cur->kind == JV_ARRAY && cur->u.arr->count > 0) {
            JsonArray *a = cur->u.arr;
            cur = a->items[--a->count];
            continue;
        }
        JsonValue *up = cur == root ? nullptr : cur->parent;
        releaseShell(cur);
        if (!up)
            return;
        cur = up;
    }
}

// True when v is c or one of c's ancestors; setting v below c would then make a cycle. Only a
// container with members can be an ancestor, so the common case costs no walk at all.
static bool isSelfOrAncestor(const JsonValue *v, const JsonValue *c)
{
    if (v == c)
        return true;
    bool hasMembers = (v->kind == JV_OBJECT && v->u.obj->count > 0)
                      || (v->kind == JV_ARRAY && v->u.arr->count > 0);
    if (!hasMembers)
        return false;
    for (const JsonValue *p = c; p; p = p->parent) {
        if (p == v)
            return true;
    }
    return false;
}

static int64_t findMember(const JsonObject *o, const char *name, size_t len)
{
    uint32_t h = nameHash(name, len);
    for (uint32_t i = 0; i < o->count; ++i) {
        if (o->hashes[i] == h && std::strncmp(o->names[i], name, len) == 0
            && o->names[i][len] == '\0')
            return i;
    }
    return -1;
}

static int growObject(JsonObject *o)
{
    uint32_t cap = o->capacity < 8 ? 16 : o->capacity * 2;
    if (cap < o->capacity)
        return -1;
    size_t bytes = size_t(cap) * (sizeof(JsonValue *) + sizeof(char *) + sizeof(uint32_t));
    char *block = static_cast<char *>(std::malloc(bytes));
    if (!block)
        return -1;
    auto **values = reinterpret_cast<JsonValue **>(block);
    auto **names = reinterpret_cast<char **>(block + size_t(cap) * sizeof(JsonValue *));
    auto *hashes = reinterpret_cast<uint32_t *>(block + size_t(cap) * 2 * sizeof(void *));
    if (o->count) {
        std::memcpy(values, o->values, o->count * sizeof(JsonValue *));
        std::memcpy(names, o->names, o->count * sizeof(char *));
        std::memcpy(hashes, o->hashes, o->count * sizeof(uint32_t));
    }
    if (ownArrays(o->wrapping, o->values))
        std::free(o->values);
    o->values = values;
    o->names = names;
    o->hashes = hashes;
    o->capacity = cap;
    return 0;
}

// Appends a member known to be new; the name bytes are copied.
static int addMember(JsonObject *o, const char *name, size_t len, uint32_t hash, JsonValue *v)
{
    if (o->count == o->capacity && growObject(o) != 0)
        return -1;
    char *copy = static_cast<char *>(std::malloc(len + 1));
    if (!copy)
        return -1;
    std::memcpy(copy, name, len);
    copy[len] = '\0';
    o->names[o->count] = copy;
    o->hashes[o->count] = hash;
    o->values[o->count] = v;
    ++o->count;
    v->parent = o->wrapping;
    return 0;
}

static int setMember(JsonObject *o, const char *name, size_t len, JsonValue *v)
{
    if (!o || !name || !v || v->parent || isSelfOrAncestor(v, o->wrapping))
        return -1;
    int64_t i = findMember(o, name, len);
    if (i >= 0) {
        JsonValue *old = o->values[i];
        old->parent = nullptr;
        freeTree(old);
        o->values[i] = v;
        v->parent = o->wrapping;
        return 0;
    }
    return addMember(o, name, len, nameHash(name, len), v);
}

static int removeMember(JsonObject *o, const char *name, size_t len, bool release)
{
    if (!o || !name)
        return -1;
    int64_t found = findMember(o, name, len);
    if (found < 0)
        return -1;
    auto i = static_cast<uint32_t>(found);
    JsonValue *v = o->values[i];
    freeName(o, o->names[i]);
    uint32_t last = o->count - 1;
    o->names[i] = o->names[last];
    o->hashes[i] = o->hashes[last];
    o->values[i] = o->values[last];
    o->count = last;
    v->parent = nullptr;
    if (release)
        freeTree(v);
    return 0;
}

// --- values -------------------------------------------------------------------------------------

JsonValue *jv_init_object()
{
    return newObjectValue(0);
}

JsonValue *jv_init_array()
{
    return newArrayValue(0);
}

JsonValue *jv_init_string(const char *text)
{
    if (!text)
        return nullptr;
    return newStringValue(text, std::strlen(text));
}

JsonValue *jv_init_number(double x)
{
    if (!std::isfinite(x))
        return nullptr;
    JsonValue *v = newScalar(JV_NUMBER);
    if (v)
        v->u.num = x;
    return v;
}

void jv_free(JsonValue *v)
{
    // A value still held by a container would leave a dangling member behind; it is left alone.
    if (!v || v->parent)
        return;
    freeTree(v);
}

int32_t jv_kind(const JsonValue *v)
{
    return v ? v->kind : -1;
}

JsonObject *jv_object(const JsonValue *v)
{
    return v && v->kind == JV_OBJECT ? v->u.obj : nullptr;
}

JsonArray *jv_array(const JsonValue *v)
{
    return v && v->kind == JV_ARRAY ? v->u.arr : nullptr;
}

double jv_number(const JsonValue *v)
{
    return v && v->kind == JV_NUMBER ? v->u.num : 0;
}

static const char *valueText(const JsonValue *v)
{
    if (!v)
        return nullptr;
    if (v->kind == JV_STRING)
        return v->u.str;
    if (v->kind == JV_STRING_REF)
        return v->u.ref;
    return nullptr;
}

static int32_t valueBoolean(const JsonValue *v)
{
    return v && v->kind == JV_BOOLEAN ? v->u.boolean : -1;
}

// --- objects by plain name ----------------------------------------------------------------------

JsonValue *jo_get_value(const JsonObject *obj, const char *name)
{
    if (!obj || !name)
        return nullptr;
    int64_t i = findMember(obj, name, std::strlen(name));
    return i < 0 ? nullptr : obj->values[i];
}

const char *jo_get_string(const JsonObject *obj, const char *name)
{
    return valueText(jo_get_value(obj, name));
}

double jo_get_number(const JsonObject *obj, const char *name)
{
    return jv_number(jo_get_value(obj, name));
}

int32_t jo_get_boolean(const JsonObject *obj, const char *name)
{
    return valueBoolean(jo_get_value(obj, name));
}

JsonObject *jo_get_object(const JsonObject *obj, const char *name)
{
    return jv_object(jo_get_value(obj, name));
}

JsonArray *jo_get_array(const JsonObject *obj, const char *name)
{
    return jv_array(jo_get_value(obj, name));
}

int32_t jo_has(const JsonObject *obj, const char *name)
{
    return jo_get_value(obj, name) ? 1 : 0;
}

uint32_t jo_count(const JsonObject *obj)
{
    return obj ? obj->count : 0;
}

const char *jo_name_at(const JsonObject *obj, uint32_t i)
{
    return obj && i < obj->count ? obj->names[i] : nullptr;
}

JsonValue *jo_value_at(const JsonObject *obj, uint32_t i)
{
    return obj && i < obj->count ? obj->values[i] : nullptr;
}

JsonValue *jo_wrapping_value(const JsonObject *obj)
{
    return obj ? obj->wrapping : nullptr;
}

int32_t jo_set_value(JsonObject *obj, const char *name, JsonValue *v)
{
    if (!name)
        return -1;
    return setMember(obj, name, std::strlen(name), v);
}

static int32_t setCreated(JsonObject *obj, const char *name, JsonValue *v)
{
    if (!v)
        return -1;
    if (jo_set_value(obj, name, v) != 0) {
        freeTree(v);
        return -1;
    }
    return 0;
}

int32_t jo_set_string(JsonObject *obj, const char *name, const char *text)
{
    if (!obj || !name || !text)
        return -1;
    return setCreated(obj, name, jv_init_string(text));
}

int32_t jo_set_number(JsonObject *obj, const char *name, double x)
{
    if (!obj || !name)
        return -1;
    return setCreated(obj, name, jv_init_number(x));
}

static JsonValue *newBoolean(int32_t b)
{
    JsonValue *v = newScalar(JV_BOOLEAN);
    if (v)
        v->u.boolean = b ? 1 : 0;
    return v;
}

int32_t jo_set_boolean(JsonObject *obj, const char *name, int32_t b)
{
    if (!obj || !name)
        return -1;
    return setCreated(obj, name, newBoolean(b));
}

int32_t jo_remove(JsonObject *obj, const char *name)
{
    if (!name)
        return -1;
    return removeMember(obj, name, std::strlen(name), true);
}

int32_t jo_detach(JsonObject *obj, const char *name)
{
    if (!name)
        return -1;
    return removeMember(obj, name, std::strlen(name), false);
}

// --- objects by dotted path ---------------------------------------------------------------------

// Walks every segment before the last; gives the object that holds the last segment and points
// *last at that segment (the rest of the path, zero-terminated). Null when a segment is missing
// or is not an object.
static JsonObject *walkToLast(const JsonObject *obj, const char *path, const char **last)
{
    if (!obj || !path)
        return nullptr;
    const char *seg = path;
    for (;;) {
        const char *dot = std::strchr(seg, '.');
        if (!dot) {
            *last = seg;
            return const_cast<JsonObject *>(obj);
        }
        int64_t i = findMember(obj, seg, size_t(dot - seg));
        if (i < 0)
            return nullptr;
        obj = jv_object(obj->values[i]);
        if (!obj)
            return nullptr;
        seg = dot + 1;
    }
}

JsonValue *jo_path_get_value(const JsonObject *obj, const char *path)
{
    const char *last = nullptr;
    JsonObject *holder = walkToLast(obj, path, &last);
    return holder ? jo_get_value(holder, last) : nullptr;
}

const char *jo_path_get_string(const JsonObject *obj, const char *path)
{
    return valueText(jo_path_get_value(obj, path));
}

double jo_path_get_number(const JsonObject *obj, const char *path)
{
    return jv_number(jo_path_get_value(obj, path));
}

int32_t jo_path_get_boolean(const JsonObject *obj, const char *path)
{
    return valueBoolean(jo_path_get_value(obj, path));
}

JsonObject *jo_path_get_object(const JsonObject *obj, const char *path)
{
    return jv_object(jo_path_get_value(obj, path));
}

JsonArray *jo_path_get_array(const JsonObject *obj, const char *path)
{
    return jv_array(jo_path_get_value(obj, path));
}

int32_t jo_path_has(const JsonObject *obj, const char *path)
{
    return jo_path_get_value(obj, path) ? 1 : 0;
}

int32_t jo_path_set_value(JsonObject *obj, const char *path, JsonValue *v)
{
    if (!obj || !path || !v || v->parent || isSelfOrAncestor(v, obj->wrapping))
        return -1;
    const char *seg = path;
    for (;;) {
        const char *dot = std::strchr(seg, '.');
        if (!dot)
            return jo_set_value(obj, seg, v);
        size_t len = size_t(dot - seg);
        int64_t i = findMember(obj, seg, len);
        if (i < 0)
            break;
        obj = jv_object(obj->values[i]);
        if (!obj)
            return -1; // never overwrite a non-object on the way
        seg = dot + 1;
    }

    // The rest of the path is missing from seg on: build the chain of new objects detached, so a
    // failure part way leaves nothing in the tree, then attach it with one add.
    const char *dot = std::strchr(seg, '.');
    JsonValue *chain = jv_init_object();
    if (!chain)
        return -1;
    JsonObject *inner = chain->u.obj;
    const char *rest = dot + 1;
    for (;;) {
        const char *next = std::strchr(rest, '.');
        if (!next)
            break;
        JsonValue *level = jv_init_object();
        if (!level
            || addMember(inner, rest, size_t(next - rest), nameHash(rest, size_t(next - rest)),
                         level)
                   != 0) {
            if (level)
                freeTree(level);
            freeTree(chain);
            return -1;
        }
        inner = level->u.obj;
        rest = next + 1;
    }
    size_t restLen = std::strlen(rest);
    if (addMember(inner, rest, restLen, nameHash(rest, restLen), v) != 0) {
        freeTree(chain);
        return -1;
    }
    size_t len = size_t(dot - seg);
    if (addMember(obj, seg, len, nameHash(seg, len), chain) != 0) {
        // Hand v back untouched before the chain goes.
        removeMember(inner, rest, restLen, false);
        freeTree(chain);
        return -1;
    }
    return 0;
}

static int32_t pathSetCreated(JsonObject *obj, const char *path, JsonValue *v)
{
    if (!v)
        return -1;
    if (jo_path_set_value(obj, path, v) != 0) {
        freeTree(v);
        return -1;
    }
    return 0;
}

int32_t jo_path_set_string(JsonObject *obj, const char *path, const char *text)
{
    if (!obj || !path || !text)
        return -1;
    return pathSetCreated(obj, path, jv_init_string(text));
}

int32_t jo_path_set_number(JsonObject *obj, const char *path, double x)
{
    if (!obj || !path)
        return -1;
    return pathSetCreated(obj, path, jv_init_number(x));
}

int32_t jo_path_set_boolean(JsonObject *obj, const char *path, int32_t b)
{
    if (!obj || !path)
        return -1;
    return pathSetCreated(obj, path, newBoolean(b));
}

int32_t jo_path_remove(JsonObject *obj, const char *path)
{
    const char *last = nullptr;
    JsonObject *holder = walkToLast(obj, path, &last);
    return holder ? jo_remove(holder, last) : -1;
}

// --- arrays -------------------------------------------------------------------------------------

uint32_t ja_count(const JsonArray *arr)
{
    return arr ? arr->count : 0;
}

JsonValue *ja_value_at(const JsonArray *arr, uint32_t i)
{
    return arr && i < arr->count ? arr->items[i] : nullptr;
}

JsonObject *ja_get_object(const JsonArray *arr, uint32_t i)
{
    return jv_object(ja_value_at(arr, i));
}

const char *ja_get_string(const JsonArray *arr, uint32_t i)
{
    return valueText(ja_value_at(arr, i));
}

JsonValue *ja_wrapping_value(const JsonArray *arr)
{
    return arr->wrapping;
}

int32_t ja_append_value(JsonArray *arr, JsonValue *v)
{
    if (!arr || !v || v->parent || isSelfOrAncestor(v, arr->wrapping))
        return -1;
    if (arr->count == arr->capacity) {
        uint32_t cap = arr->capacity < 8 ? 16 : arr->capacity * 2;
        if (cap < arr->capacity)
            return -1;
        auto **items = static_cast<JsonValue **>(std::malloc(size_t(cap) * sizeof(JsonValue *)));
        if (!items)
            return -1;
        if (arr->count)
            std::memcpy(items, arr->items, arr->count * sizeof(JsonValue *));
        if (ownArrays(arr->wrapping, arr->items))
            std::free(arr->items);
        arr->items = items;
        arr->capacity = cap;
    }
    arr->items[arr->count++] = v;
    v->parent = arr->wrapping;
    return 0;
}

int32_t ja_append_string(JsonArray *arr, const char *text)
{
    if (!arr || !text)
        return -1;
    JsonValue *v = jv_init_string(text);
    if (!v)
        return -1;
    if (ja_append_value(arr, v) != 0) {
        freeTree(v);
        return -1;
    }
    return 0;
}

int32_t ja_remove_at(JsonArray *arr, uint32_t i)
{
    if (!arr || i >= arr->count)
        return -1;
    JsonValue *v = arr->items[i];
    std::memmove(arr->items + i, arr->items + i + 1, (arr->count - i - 1) * sizeof(JsonValue *));
    --arr->count;
    v->parent = nullptr;
    freeTree(v);
    return 0;
}

int32_t ja_clear(JsonArray *arr)
{
    if (!arr)
        return -1;
    while (arr->count > 0) {
        JsonValue *v = arr->items[--arr->count];
        v->parent = nullptr;
        freeTree(v);
    }
    return 0;
}

// --- byte scanning eight at a time ------------------------------------------------------------

namespace {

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

} // namespace

// --- growable scratch storage (no exceptions, standard heap) -----------------------------------

namespace {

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

} // namespace

// --- writers ------------------------------------------------------------------------------------

namespace {

// The writers' output: a cursor into a buffer that grows by doubling. Every token first asks for
// room for all it may write, then writes without further checks.
struct Out
{
    char *data = nullptr;
    char *w = nullptr;
    char *limit = nullptr;
    ~Out() { std::free(data); }
    bool grow(size_t n)
    {
        size_t used = size_t(w - data);
        size_t cap = size_t(limit - data);
        size_t want = cap ? cap * 2 : 4096;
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
template <bool Pretty> static char *serialize(const JsonValue *root)
{
    Out out;
    Stack<WriteFrame> frames;
    const JsonValue *v = root;
    for (;;) {
        // Write v (a container only opens; its members follow through the frame stack).
        if (!v)
            return nullptr;
        switch (v->kind) {
        case JV_NULL:
            if (!out.room(4))
                return nullptr;
            std::memcpy(out.w, "null", 4);
            out.w += 4;
            break;
        case JV_BOOLEAN:
            if (!out.room(5))
                return nullptr;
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
                return nullptr;
            break;
        case JV_INT64:
            if (!out.room(24))
                return nullptr;
            *out.w++ = 'L';
            out.w = std::to_chars(out.w, out.w + 23, v->u.i64).ptr;
            break;
        case JV_STRING:
        case JV_STRING_REF: {
            const char *s = valueText(v);
            if (!s || !writeString(out, s, 0))
                return nullptr;
            break;
        }
        case JV_OBJECT:
        case JV_ARRAY: {
            bool isObject = v->kind == JV_OBJECT;
            uint32_t count = isObject ? v->u.obj->count : v->u.arr->count;
            if (!out.room(2))
                return nullptr;
            *out.w++ = isObject ? '{' : '[';
            if (count == 0)
                *out.w++ = isObject ? '}' : ']';
            else if (!frames.push({v, 0}))
                return nullptr;
            break;
        }
        default:
            return nullptr;
        }

        // Find the next value to write, closing finished containers.
        v = nullptr;
        while (frames.size > 0) {
            WriteFrame &f = frames.data[frames.size - 1];
            bool isObject = f.container->kind == JV_OBJECT;
            uint32_t count = isObject ? f.container->u.obj->count : f.container->u.arr->count;
            if (f.next < count) {
                if (f.next > 0) {
                    if (!out.room(1))
                        return nullptr;
                    *out.w++ = ',';
                }
                if (Pretty && !writeBreak(out, frames.size))
                    return nullptr;
                if (isObject) {
                    const JsonObject *o = f.container->u.obj;
                    if (!writeString(out, o->names[f.next], 2))
                        return nullptr;
                    *out.w++ = ':';
                    if (Pretty)
                        *out.w++ = ' ';
                    v = o->values[f.next];
                } else {
                    v = f.container->u.arr->items[f.next];
                }
                ++f.next;
                break;
            }
            --frames.size;
            if (Pretty && !writeBreak(out, frames.size))
                return nullptr;
            if (!out.room(1))
                return nullptr;
            *out.w++ = isObject ? '}' : ']';
        }
        if (!v)
            break;
    }
    if (!out.room(1))
        return nullptr;
    *out.w = '\0';
    size_t size = size_t(out.w - out.data) + 1;
    char *text = static_cast<char *>(std::realloc(out.data, size));
    if (!text)
        text = out.data;
    out.data = nullptr;
    return text;
}

char *jv_serialize(const JsonValue *v)
{
    return v ? serialize<false>(v) : nullptr;
}

char *jv_serialize_pretty(const JsonValue *v)
{
    return v ? serialize<true>(v) : nullptr;
}

void jv_free_text(char *t)
{
    std::free(t);
}

// --- reader -------------------------------------------------------------------------------------

namespace {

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
};

struct Reader
{
    const char *p = nullptr;
    const char *end = nullptr;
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
    size_t chunkSize = 0; // size of an ordinary chunk
};

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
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
        int h = hexValue(p[i]);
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

// Reads the string at r.p (a double quote). On success *text/*len give the decoded bytes up to
// the first zero byte, either straight inside the input or in r.scratch.
static bool readString(Reader &r, const char **text, size_t *len)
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
            return true;
        }
        if (c == '\\')
            break;
        if (c < 0x20)
            return false;
        ++p;
    }
    if (p >= r.end)
        return false;

    Text &out = r.scratch;
    out.size = 0;
    out.put(start, size_t(p - start));
    while (p < r.end) {
        auto c = static_cast<unsigned char>(*p);
        if (c == '"') {
            if (out.failed)
                return false;
            r.p = p + 1;
            *text = out.data ? out.data : "";
            size_t n = out.size;
            const void *nul = out.data ? std::memchr(out.data, 0, n) : nullptr;
            *len = nul ? size_t(static_cast<const char *>(nul) - out.data) : n;
            return true;
        }
        if (c < 0x20)
            return false;
        if (c != '\\') {
            const char *run = p;
            while (p < r.end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20)
                ++p;
            out.put(run, size_t(p - run));
            continue;
        }
        if (p + 1 >= r.end)
            return false;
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
            if (!readHex4(p, r.end, &code))
                return false;
            p += 4;
            if (code >= 0xDC00 && code <= 0xDFFF)
                return false;
            if (code >= 0xD800 && code <= 0xDBFF) {
                uint32_t low;
                if (r.end - p < 2 || p[0] != '\\' || p[1] != 'u' || !readHex4(p + 2, r.end, &low))
                    return false;
                if (low < 0xDC00 || low > 0xDFFF)
                    return false;
                p += 6;
                code = 0x10000 + (code - 0xD800) * 0x400 + (low - 0xDC00);
            }
            putUtf8(out, code);
            break;
        }
        default:
            return false;
        }
    }
    return false;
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
        && (hexValue(q[2]) >= 0 || (q[2] == '.' && end - q >= 4 && hexValue(q[3]) >= 0)))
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

static bool readNumber(Reader &r, Member *m)
{
    const char *p = r.p;
    const char *q = numberSpan(p, r.end);
    if (!q)
        return false;
    size_t n = size_t(q - p);
    // A lone '-' converts nothing; taking it for 0 would invent a value.
    if (n == 0)
        return false;
    if (n >= 2 && p[0] == '0' && p[1] != '.')
        return false;
    if (n >= 3 && p[0] == '-' && p[1] == '0' && p[2] != '.')
        return false;
    double x = 0;
    // from_chars reports overflow and an underflow to zero as out of range, but takes a
    // subnormal result as it is, so whatever the writer writes reads back.
    auto res = std::from_chars(p, q, x, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != q || !std::isfinite(x))
        return false;
    m->kind = JV_NUMBER;
    m->u.num = x;
    r.p = q;
    return true;
}

// As the C string-to-signed-64-bit conversion with automatic base, saturating at the limits.
static bool readInt64(Reader &r, Member *m)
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
        if (r.end - p >= 3 && (p[1] == 'x' || p[1] == 'X') && hexValue(p[2]) >= 0) {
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
        int d = hexValue(*p);
        if (d < 0 || unsigned(d) >= base)
            break;
        if (acc > (limit - unsigned(d)) / base)
            over = true;
        else
            acc = acc * base + unsigned(d);
        ++p;
    }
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
    return true;
}

static bool readLiteral(Reader &r, const char *word, size_t n, int32_t kind, int32_t b, Member *m)
{
    if (size_t(r.end - r.p) < n || std::memcmp(r.p, word, n) != 0)
        return false;
    m->kind = kind;
    m->u.boolean = b;
    r.p += n;
    return true;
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
        auto *o = new (at + kValueSize) JsonObject;
        v->kind = JV_OBJECT;
        v->u.obj = o;
        o->wrapping = v;
    } else {
        auto *a = new (at + kValueSize) JsonArray;
        v->kind = JV_ARRAY;
        v->u.arr = a;
        a->wrapping = v;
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
    size_t arrays = f.isObject ? count * (sizeof(JsonValue *) + sizeof(char *) + sizeof(uint32_t))
                               : count * sizeof(JsonValue *);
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

    JsonValue **slots;
    if (f.isObject) {
        auto *o = new (block + kValueSize) JsonObject;
        v->kind = JV_OBJECT;
        v->u.obj = o;
        o->wrapping = v;
        o->values = reinterpret_cast<JsonValue **>(base);
        o->names = reinterpret_cast<char **>(base + count * sizeof(JsonValue *));
        o->hashes = reinterpret_cast<uint32_t *>(base + count * 2 * sizeof(void *));
        if (nameBytes)
            std::memcpy(pool, r.names.data + f.firstName, nameBytes);
        for (size_t i = 0; i < count; ++i) {
            o->names[i] = pool + (m[i].nameOffset - f.firstName);
            o->hashes[i] = m[i].hash;
        }
        o->count = o->capacity = uint32_t(count);
        slots = o->values;
        r.names.size = f.firstName;
    } else {
        auto *a = new (block + kValueSize) JsonArray;
        v->kind = JV_ARRAY;
        v->u.arr = a;
        a->wrapping = v;
        a->items = reinterpret_cast<JsonValue **>(base);
        a->count = a->capacity = uint32_t(count);
        slots = a->items;
    }

    char *next = block + scalarsAt;
    for (size_t i = 0; i < count; ++i) {
        JsonValue *item = m[i].value;
        if (!item) {
            item = new (next) JsonValue;
            item->home = homeOffset(home, item);
            next += kValueSize;
            item->kind = m[i].kind;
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
        item->parent = v;
        slots[i] = item;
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

static JsonValue *parseRange(const char *text, const char *end)
{
    Reader r;
    r.p = text;
    r.end = end;
    // Chunks of 64 KiB, smaller for short texts; a tree takes about twice the bytes of its text.
    size_t estimate = align8(size_t(end - text) * 2 + 256);
    r.chunkSize = kChunkHead + (estimate < 65536 ? estimate : 65536);
    if (end - text >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0)
        r.p += 3;

    JsonValue *result = nullptr;

    for (;;) {
        // Read one value at the nesting of the open frames.
        if (r.frames.size > size_t(kMaxDepth))
            goto fail;
        skipSpace(r);
        {
            // The value is read straight into the next free member slot, which is counted once
            // the value has been handed to its container.
            if (r.members.size == r.members.cap && !r.members.reserve(r.members.size + 1))
                goto fail;
            Member *m = r.members.data + r.members.size;
            *m = Member{};
            if (r.p >= r.end)
                goto fail;
            char c = *r.p;
            switch (c) {
            case '"': {
                const char *s;
                size_t n;
                if (!readString(r, &s, &n) || n > UINT32_MAX)
                    goto fail;
                m->kind = JV_STRING;
                m->u.textOffset = r.strings.size;
                m->textLength = uint32_t(n);
                r.strings.put(s, n);
                r.strings.put('\0');
                if (r.strings.failed)
                    goto fail;
                break;
            }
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
                if (!readNumber(r, m))
                    goto fail;
                break;
            case 'L':
                if (!readInt64(r, m))
                    goto fail;
                break;
            case 't':
                if (!readLiteral(r, "true", 4, JV_BOOLEAN, 1, m))
                    goto fail;
                break;
            case 'f':
                if (!readLiteral(r, "false", 5, JV_BOOLEAN, 0, m))
                    goto fail;
                break;
            case 'n':
                if (!readLiteral(r, "null", 4, JV_NULL, 0, m))
                    goto fail;
                break;
            case '[':
            case '{': {
                bool isObject = c == '{';
                ++r.p;
                skipSpace(r);
                if (r.p < r.end && *r.p == (isObject ? '}' : ']')) {
                    ++r.p;
                    m->value = emptyContainer(r, isObject);
                    if (!m->value)
                        goto fail;
                    break;
                }
                Frame f{isObject, r.members.size, r.names.size, r.strings.size, nullptr, 0, 0, 0,
                        0};
                if (!r.frames.push(f))
                    goto fail;
                if (!isObject)
                    continue; // first item
                goto member_name;
            }
            default:
                goto fail;
            }

            // Hand the value to its container, closing every container it completes.
            for (;;) {
                if (r.frames.size == 0) {
                    result = m->value ? m->value : standalone(r, *m);
                    if (!result)
                        goto fail;
                    goto done;
                }
                Frame &f = r.frames.data[r.frames.size - 1];
                if (f.isObject) {
                    const char *name = r.names.data + f.pendingName;
                    if (hasName(r, f, name, f.pendingLength, f.pendingHash)) {
                        if (m->value)
                            freeTree(m->value);
                        goto fail;
                    }
                    m->nameOffset = f.pendingName;
                    m->nameLength = f.pendingLength;
                    m->hash = f.pendingHash;
                }
                ++r.members.size;
                if (f.isObject && !indexMember(r, f))
                    goto fail;
                skipSpace(r);
                char close = f.isObject ? '}' : ']';
                if (r.p < r.end && *r.p == ',') {
                    ++r.p;
                    skipSpace(r);
                    if (r.p < r.end && *r.p != close) {
                        if (f.isObject)
                            goto member_name;
                        goto next_value;
                    }
                }
                skipSpace(r);
                if (r.p >= r.end || *r.p != close) {
                    if (f.isObject)
                        printUnclosed(r);
                    goto fail;
                }
                ++r.p;
                {
                    // The finished container's members are gone from the stack, so its slot is
                    // free again for the container itself.
                    JsonValue *done = finishContainer(r);
                    if (!done)
                        goto fail;
                    m = r.members.data + r.members.size;
                    *m = Member{};
                    m->value = done;
                }
            }
        }
    next_value:
        continue;

    member_name : {
        if (r.p >= r.end || *r.p != '"')
            goto fail;
        const char *s;
        size_t n;
        if (!readString(r, &s, &n) || n > UINT32_MAX)
            goto fail;
        Frame &f = r.frames.data[r.frames.size - 1];
        f.pendingName = r.names.size;
        f.pendingLength = uint32_t(n);
        f.pendingHash = nameHash(s, n);
        r.names.put(s, n);
        r.names.put('\0');
        if (r.names.failed)
            goto fail;
        skipSpace(r);
        if (r.p >= r.end || *r.p != ':')
            goto fail;
        ++r.p;
        continue;
    }
    }

fail:
    for (size_t i = 0; i < r.members.size; ++i) {
        if (r.members.data[i].value)
            freeTree(r.members.data[i].value);
    }
    for (size_t i = 0; i < r.frames.size; ++i)
        std::free(r.frames.data[i].index);
    endRead(r);
    return nullptr;
done:
    endRead(r);
    return result;
}

JsonValue *jv_parse(const char *text)
{
    if (!text)
        return nullptr;
    return parseRange(text, text + std::strlen(text));
}

JsonValue *jv_parse_n(const char *text, uint64_t len)
{
    if (!text)
        return nullptr;
    const void *nul = std::memchr(text, 0, size_t(len));
    const char *end = nul ? static_cast<const char *>(nul) : text + len;
    return parseRange(text, end);
}
