// Values, objects, arrays and dotted paths: everything but reading and writing text. Values
// made here are blocks of their own; values the reader made live in its chunks and are released
// through them (see json_private.h).
#include "json_private.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace json_internal;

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
void json_internal::freeTree(JsonValue *root)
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
    noteChange();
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
    return arr->wrapping;
}

int32_t ja_append_value(JsonArray *arr, JsonValue *v)
{
    noteChange();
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
    noteChange();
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
    noteChange();
    if (!arr)
        return -1;
    while (arr->count > 0) {
        JsonValue *v = arr->items[--arr->count];
        v->parent = nullptr;
        freeTree(v);
    }
    return 0;
}
