// Values, objects, arrays and dotted paths: everything but reading and writing text. Values
// made here are blocks of their own; values the reader made live in its chunks and are released
// through them (see json_private.h).
#include "json_private.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

using namespace json_internal;

static JsonValue *newObjectValue(size_t extra)
{
    void *block = std::malloc(kValueSize + kObjectSize + extra);
    if (!block)
        return nullptr;
    auto *v = new (block) JsonValue;
    new (static_cast<char *>(block) + kValueSize) JsonObject;
    v->kind = JV_OBJECT;
    return v;
}

static JsonValue *newArrayValue(size_t extra)
{
    void *block = std::malloc(kValueSize + kArraySize + extra);
    if (!block)
        return nullptr;
    auto *v = new (block) JsonValue;
    new (static_cast<char *>(block) + kValueSize) JsonArray;
    v->kind = JV_ARRAY;
    return v;
}

JsonValue *json_internal::newStringValue(const char *text, size_t len)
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

JsonValue *json_internal::newScalar(int32_t kind)
{
    void *block = std::malloc(sizeof(JsonValue));
    if (!block)
        return nullptr;
    auto *v = new (block) JsonValue;
    v->kind = uint8_t(kind);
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

static void freeName(JsonObject *o, char *name)
{
    if (!inChunkOf(valueOf(o), name))
        std::free(name);
}

// Member arrays of a block of their own (not inside the value's chunk) are freed on growth and
// with the value.
static bool ownArrays(const JsonValue *wrapping, const void *arrays)
{
    return arrays && !inChunkOf(wrapping, arrays);
}

// --- the member index of a large object ---------------------------------------------------------
//
// Open addressing with linear probing over slots that hold a member's position (plus one; 0 is
// an empty slot) and its name's hash, at most half of them filled. Removal shifts the entries
// that follow back, so no slot is ever marked deleted and a probe ends at the first empty slot.

// Objects below this many members are scanned: up to here a scan that mostly stops at the first
// byte of each name costs less than hashing the name (bench_json's lookups, 4 to 64 members).
constexpr uint32_t kIndexedMembers = 16;

struct JsonMemberIndex
{
    uint32_t mask; // slots - 1
    uint32_t spare;
};

namespace {

struct IndexSlot
{
    uint32_t position; // member position + 1; 0: empty
    uint32_t hash;
};

inline IndexSlot *slotsOf(JsonMemberIndex *x)
{
    return reinterpret_cast<IndexSlot *>(x + 1);
}

// The name hash's bits spread over the low ones, which pick the slot.
inline uint32_t homeSlot(uint32_t hash, uint32_t mask)
{
    hash ^= hash >> 16;
    hash *= 0x7feb352du;
    hash ^= hash >> 15;
    return hash & mask;
}

// Whether the zero-terminated member name is the len bytes at name. Names are short, so a plain
// loop does better than a call.
inline bool nameIs(const char *member, const char *name, size_t len)
{
    size_t k = 0;
    while (k < len && member[k] == name[k])
        ++k;
    return k == len && member[k] == '\0';
}

} // namespace

static uint32_t memberHash(const JsonObject *o, uint32_t i)
{
    const char *name = o->members[i].name;
    return nameHash(name, std::strlen(name));
}

static void putSlot(JsonMemberIndex *x, uint32_t position, uint32_t hash)
{
    IndexSlot *slots = slotsOf(x);
    uint32_t at = homeSlot(hash, x->mask);
    while (slots[at].position != 0)
        at = (at + 1) & x->mask;
    slots[at] = IndexSlot{position + 1, hash};
}

// A new index over every member of o, with room for twice as many; null when out of memory.
static JsonMemberIndex *makeIndex(const JsonObject *o)
{
    uint32_t slots = 32;
    while (slots < o->count * 2u && slots < 0x80000000u)
        slots *= 2;
    auto *x = static_cast<JsonMemberIndex *>(
        std::calloc(1, sizeof(JsonMemberIndex) + size_t(slots) * sizeof(IndexSlot)));
    if (!x)
        return nullptr;
    x->mask = slots - 1;
    for (uint32_t i = 0; i < o->count; ++i)
        putSlot(x, i, memberHash(o, i));
    return x;
}

static void dropIndex(JsonObject *o)
{
    JsonValue *w = valueOf(o);
    std::free(w->u.index);
    w->u.index = nullptr;
}

// The slot that holds position, whose name has the hash; the index must hold it.
static IndexSlot *slotOf(JsonMemberIndex *x, uint32_t position, uint32_t hash)
{
    IndexSlot *slots = slotsOf(x);
    uint32_t at = homeSlot(hash, x->mask);
    while (slots[at].position != position + 1)
        at = (at + 1) & x->mask;
    return slots + at;
}

// Takes the member just appended at position count - 1 into the index, if there is one. When
// the bigger index cannot be had, the object goes without until its next lookup.
static void indexAppended(JsonObject *o, uint32_t hash)
{
    JsonMemberIndex *x = valueOf(o)->u.index;
    if (!x)
        return;
    if (size_t(o->count) * 2 > size_t(x->mask) + 1) {
        JsonMemberIndex *bigger = makeIndex(o);
        dropIndex(o);
        valueOf(o)->u.index = bigger;
        return;
    }
    putSlot(x, o->count - 1, hash);
}

// Forgets the member at position (its name has the hash), shifting back the entries after it
// that may move closer to their home slot.
static void indexErase(JsonMemberIndex *x, uint32_t position, uint32_t hash)
{
    IndexSlot *slots = slotsOf(x);
    uint32_t hole = uint32_t(slotOf(x, position, hash) - slots);
    for (uint32_t at = (hole + 1) & x->mask; slots[at].position != 0; at = (at + 1) & x->mask) {
        const uint32_t home = homeSlot(slots[at].hash, x->mask);
        // The entry may fill the hole when the hole lies between its home and where it is.
        if (((at - home) & x->mask) >= ((at - hole) & x->mask)) {
            slots[hole] = slots[at];
            hole = at;
        }
    }
    slots[hole] = IndexSlot{0, 0};
}

int64_t json_internal::findMember(const JsonObject *o, const char *name, size_t len)
{
    if (o->count >= kIndexedMembers) {
        // Readers on two threads may both come first: each builds an index, one of them is put
        // in place and the other thrown away, so a lookup never sees a half-made index. Writes
        // are never concurrent with reads (the caller's rule), so they touch it plainly.
        JsonValue *w = valueOf(o);
        JsonMemberIndex *x = __atomic_load_n(&w->u.index, __ATOMIC_ACQUIRE);
        if (!x) {
            JsonMemberIndex *made = makeIndex(o);
            if (made
                && !__atomic_compare_exchange_n(&w->u.index, &x, made, false, __ATOMIC_ACQ_REL,
                                                __ATOMIC_ACQUIRE))
                std::free(made);
            else
                x = made;
        }
        if (x) {
            const uint32_t hash = nameHash(name, len);
            const IndexSlot *slots = slotsOf(x);
            for (uint32_t at = homeSlot(hash, x->mask); slots[at].position != 0;
                 at = (at + 1) & x->mask) {
                const uint32_t i = slots[at].position - 1;
                if (slots[at].hash == hash && nameIs(o->members[i].name, name, len))
                    return i;
            }
            return -1;
        }
    }
    for (uint32_t i = 0; i < o->count; ++i) {
        if (nameIs(o->members[i].name, name, len))
            return i;
    }
    return -1;
}

void json_internal::removeAtKeepingOrder(JsonObject *o, uint32_t i)
{
    if (JsonMemberIndex *x = valueOf(o)->u.index) {
        indexErase(x, i, memberHash(o, i));
        // The names after it keep their hashes and slots; their positions move up one.
        IndexSlot *slots = slotsOf(x);
        for (uint32_t k = 0; k <= x->mask; ++k) {
            if (slots[k].position > i + 1)
                --slots[k].position;
        }
    }
    JsonValue *v = o->members[i].value;
    freeName(o, o->members[i].name);
    std::memmove(o->members + i, o->members + i + 1, sizeof(JsonMember) * (o->count - i - 1));
    --o->count;
    v->held = 0;
    freeTree(v);
}

void json_internal::swapMembers(JsonObject *o, uint32_t i, uint32_t j)
{
    if (JsonMemberIndex *x = valueOf(o)->u.index) {
        IndexSlot *a = slotOf(x, i, memberHash(o, i));
        IndexSlot *b = slotOf(x, j, memberHash(o, j));
        std::swap(a->position, b->position);
    }
    std::swap(o->members[i], o->members[j]);
}

void json_internal::moveMember(JsonObject *o, uint32_t from, uint32_t to)
{
    if (from == to)
        return;
    const JsonMember moved = o->members[from];
    if (from < to)
        std::memmove(o->members + from, o->members + from + 1, sizeof(JsonMember) * (to - from));
    else
        std::memmove(o->members + to + 1, o->members + to, sizeof(JsonMember) * (from - to));
    o->members[to] = moved;
    // The names keep their hashes and slots; only the positions the slots hold change.
    if (JsonMemberIndex *x = valueOf(o)->u.index) {
        IndexSlot *slots = slotsOf(x);
        const uint32_t lo = from < to ? from : to;
        const uint32_t hi = from < to ? to : from;
        for (uint32_t k = 0; k <= x->mask; ++k) {
            if (slots[k].position == 0)
                continue;
            const uint32_t i = slots[k].position - 1;
            if (i == from)
                slots[k].position = to + 1;
            else if (i >= lo && i <= hi)
                slots[k].position = from < to ? i : i + 2;
        }
    }
}

// --- freeing ------------------------------------------------------------------------------------

// Releases the storage of one value whose containers are already empty.
static void releaseShell(JsonValue *v)
{
    if (v->kind == JV_OBJECT) {
        std::free(v->u.index);
        if (ownArrays(v, objectOf(v)->members))
            std::free(objectOf(v)->members);
    } else if (v->kind == JV_ARRAY) {
        if (ownArrays(v, arrayOf(v)->items))
            std::free(arrayOf(v)->items);
    }
    if (Chunk *c = chunkOf(v))
        releaseChunk(c);
    else
        std::free(v);
}

static uint32_t memberCount(const JsonValue *v)
{
    if (v->kind == JV_OBJECT)
        return objectOf(v)->count;
    if (v->kind == JV_ARRAY)
        return arrayOf(v)->count;
    return 0;
}

static JsonValue *lastMember(const JsonValue *c)
{
    if (c->kind == JV_OBJECT)
        return objectOf(c)->members[objectOf(c)->count - 1].value;
    return arrayOf(c)->items[arrayOf(c)->count - 1];
}

// Takes the last member out of container c and releases its storage (its own members gone).
static void releaseLast(JsonValue *c)
{
    JsonValue *v;
    if (c->kind == JV_OBJECT) {
        JsonObject *o = objectOf(c);
        JsonMember &m = o->members[--o->count];
        freeName(o, m.name);
        v = m.value;
    } else {
        JsonArray *a = arrayOf(c);
        v = a->items[--a->count];
    }
    releaseShell(v);
}

// Frees a whole tree without recursion, so no depth of nesting can exhaust the stack: it walks
// down through the last member of each container, releasing members from the back, and keeps the
// path it came down by. Should there be no memory for the path, the container above is found
// again from the root, which the last members lead back to.
void json_internal::freeTree(JsonValue *root)
{
    Stack<JsonValue *> path;
    bool pathLost = false;
    JsonValue *cur = root;
    for (;;) {
        if (memberCount(cur) > 0) {
            JsonValue *last = lastMember(cur);
            if (memberCount(last) == 0) {
                releaseLast(cur);
                continue;
            }
            if (!pathLost && !path.push(cur))
                pathLost = true;
            cur = last;
            continue;
        }
        if (cur == root) {
            releaseShell(root);
            return;
        }
        JsonValue *up;
        if (!pathLost) {
            up = path.data[--path.size];
        } else {
            up = root;
            while (lastMember(up) != cur)
                up = lastMember(up);
        }
        releaseLast(up);
        cur = up;
    }
}

// True when v is c or holds c somewhere below; setting v below c would then make a cycle. Only a
// container with members can hold anything, and only a held value can be below another, so the
// common cases cost no walk at all; otherwise v's containers are searched (out of memory: true,
// so the set fails rather than risking a cycle).
static bool isSelfOrAncestor(const JsonValue *v, const JsonValue *c)
{
    if (v == c)
        return true;
    if (memberCount(v) == 0 || !c->held)
        return false;
    Stack<const JsonValue *> todo;
    if (!todo.push(v))
        return true;
    while (todo.size > 0) {
        const JsonValue *x = todo.data[--todo.size];
        const uint32_t n = memberCount(x);
        for (uint32_t i = 0; i < n; ++i) {
            const JsonValue *m =
                x->kind == JV_OBJECT ? objectOf(x)->members[i].value : arrayOf(x)->items[i];
            if (m == c)
                return true;
            if (memberCount(m) > 0 && !todo.push(m))
                return true;
        }
    }
    return false;
}

static int growObject(JsonObject *o)
{
    uint32_t cap = o->capacity < 8 ? 16 : o->capacity * 2;
    if (cap < o->capacity)
        return -1;
    auto *members = static_cast<JsonMember *>(std::malloc(size_t(cap) * sizeof(JsonMember)));
    if (!members)
        return -1;
    if (o->count)
        std::memcpy(members, o->members, o->count * sizeof(JsonMember));
    if (ownArrays(valueOf(o), o->members))
        std::free(o->members);
    o->members = members;
    o->capacity = cap;
    return 0;
}

// Appends a member known to be new; the name bytes are copied.
static int addMember(JsonObject *o, const char *name, size_t len, JsonValue *v)
{
    if (o->count == o->capacity && growObject(o) != 0)
        return -1;
    char *copy = static_cast<char *>(std::malloc(len + 1));
    if (!copy)
        return -1;
    std::memcpy(copy, name, len);
    copy[len] = '\0';
    o->members[o->count] = JsonMember{copy, v};
    ++o->count;
    v->held = 1;
    if (valueOf(o)->u.index)
        indexAppended(o, nameHash(name, len));
    return 0;
}

static int setMember(JsonObject *o, const char *name, size_t len, JsonValue *v)
{
    if (!o || !name || !v || v->held || isSelfOrAncestor(v, valueOf(o)))
        return -1;
    int64_t i = findMember(o, name, len);
    if (i >= 0) {
        JsonValue *old = o->members[i].value;
        old->held = 0;
        freeTree(old);
        o->members[i].value = v;
        v->held = 1;
        return 0;
    }
    return addMember(o, name, len, v);
}

static int removeMember(JsonObject *o, const char *name, size_t len, bool release)
{
    if (!o || !name)
        return -1;
    int64_t found = findMember(o, name, len);
    if (found < 0)
        return -1;
    auto i = static_cast<uint32_t>(found);
    const uint32_t last = o->count - 1;
    if (JsonMemberIndex *x = valueOf(o)->u.index) {
        indexErase(x, i, nameHash(name, len));
        if (i != last)
            slotOf(x, last, memberHash(o, last))->position = i + 1;
    }
    JsonValue *v = o->members[i].value;
    freeName(o, o->members[i].name);
    o->members[i] = o->members[last];
    o->count = last;
    v->held = 0;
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

namespace {
std::atomic<uint64_t> g_changes{0};
} // namespace

void json_internal::noteChange()
{
    g_changes.fetch_add(1, std::memory_order_relaxed);
}

uint64_t jv_change_count()
{
    return g_changes.load(std::memory_order_relaxed);
}

void jv_free(JsonValue *v)
{
    noteChange();
    // A value still held by a container would leave a dangling member behind; it is left alone.
    if (!v || v->held)
        return;
    freeTree(v);
}

int32_t jv_kind(const JsonValue *v)
{
    return v ? v->kind : -1;
}

JsonObject *jv_object(const JsonValue *v)
{
    return v && v->kind == JV_OBJECT ? objectOf(v) : nullptr;
}

JsonArray *jv_array(const JsonValue *v)
{
    return v && v->kind == JV_ARRAY ? arrayOf(v) : nullptr;
}

double jv_number(const JsonValue *v)
{
    return v && v->kind == JV_NUMBER ? v->u.num : 0;
}

static int32_t valueBoolean(const JsonValue *v)
{
    return v && v->kind == JV_BOOLEAN ? v->u.boolean : -1;
}

const char *jv_string(const JsonValue *v)
{
    return valueText(v);
}

int32_t jv_boolean(const JsonValue *v)
{
    return valueBoolean(v);
}

int64_t jv_int64(const JsonValue *v)
{
    return v && v->kind == JV_INT64 ? v->u.i64 : 0;
}

// --- objects by plain name ----------------------------------------------------------------------

JsonValue *jo_get_value(const JsonObject *obj, const char *name)
{
    if (!obj || !name)
        return nullptr;
    int64_t i = findMember(obj, name, std::strlen(name));
    return i < 0 ? nullptr : obj->members[i].value;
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
    return obj && i < obj->count ? obj->members[i].name : nullptr;
}

JsonValue *jo_value_at(const JsonObject *obj, uint32_t i)
{
    return obj && i < obj->count ? obj->members[i].value : nullptr;
}

JsonValue *jo_wrapping_value(const JsonObject *obj)
{
    return obj ? valueOf(obj) : nullptr;
}

int32_t jo_set_value(JsonObject *obj, const char *name, JsonValue *v)
{
    noteChange();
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
    noteChange();
    if (!name)
        return -1;
    return removeMember(obj, name, std::strlen(name), true);
}

int32_t jo_detach(JsonObject *obj, const char *name)
{
    noteChange();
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
        obj = jv_object(obj->members[i].value);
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
    noteChange();
    if (!obj || !path || !v || v->held || isSelfOrAncestor(v, valueOf(obj)))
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
        obj = jv_object(obj->members[i].value);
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
    JsonObject *inner = objectOf(chain);
    const char *rest = dot + 1;
    for (;;) {
        const char *next = std::strchr(rest, '.');
        if (!next)
            break;
        JsonValue *level = jv_init_object();
        if (!level || addMember(inner, rest, size_t(next - rest), level) != 0) {
            if (level)
                freeTree(level);
            freeTree(chain);
            return -1;
        }
        inner = objectOf(level);
        rest = next + 1;
    }
    size_t restLen = std::strlen(rest);
    if (addMember(inner, rest, restLen, v) != 0) {
        freeTree(chain);
        return -1;
    }
    size_t len = size_t(dot - seg);
    if (addMember(obj, seg, len, chain) != 0) {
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
    noteChange();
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
    return valueOf(arr);
}

int32_t ja_append_value(JsonArray *arr, JsonValue *v)
{
    noteChange();
    if (!arr || !v || v->held || isSelfOrAncestor(v, valueOf(arr)))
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
        if (ownArrays(valueOf(arr), arr->items))
            std::free(arr->items);
        arr->items = items;
        arr->capacity = cap;
    }
    arr->items[arr->count++] = v;
    v->held = 1;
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
    noteChange();
    if (!arr || i >= arr->count)
        return -1;
    JsonValue *v = arr->items[i];
    std::memmove(arr->items + i, arr->items + i + 1, (arr->count - i - 1) * sizeof(JsonValue *));
    --arr->count;
    v->held = 0;
    freeTree(v);
    return 0;
}

int32_t ja_clear(JsonArray *arr)
{
    noteChange();
    if (!arr)
        return -1;
    while (arr->count > 0) {
        JsonValue *v = arr->items[--arr->count];
        v->held = 0;
        freeTree(v);
    }
    return 0;
}
