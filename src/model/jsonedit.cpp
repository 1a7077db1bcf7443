/*
 * Edits an object's members by position and digests a whole value tree into 64 bits. The swap,
 * move and remove calls note a change before checking their arguments, then return 0, or -1 for a
 * null object or an index not below its count. The digest folds each value's kind and content into
 * one running hash, so the order of members and items matters.
 */
#include "jsonedit.h"

#include "json_private.h"

using namespace json_internal;

int64_t jo_index_of(const JsonObject *obj, const char *name)
{
    if (!obj || !name)
        return -1;
    return findMember(obj, name, std::strlen(name));
}

int32_t jo_swap_members(JsonObject *obj, uint32_t i, uint32_t j)
{
    json_internal::noteChange();
    if (!obj || i >= obj->count || j >= obj->count)
        return -1;
    // Equal indexes count as success and leave the members alone.
    if (i != j)
        swapMembers(obj, i, j);
    return 0;
}

int32_t jo_move_member(JsonObject *obj, uint32_t from, uint32_t to)
{
    json_internal::noteChange();
    if (!obj || from >= obj->count || to >= obj->count)
        return -1;
    moveMember(obj, from, to);
    return 0;
}

int32_t jo_remove_at_keeping_order(JsonObject *obj, uint32_t i)
{
    json_internal::noteChange();
    if (!obj || i >= obj->count)
        return -1;
    removeAtKeepingOrder(obj, i);
    return 0;
}

namespace {

constexpr uint64_t kMul = 0x9e3779b97f4a7c15ull;

inline uint64_t mixWord(uint64_t h, uint64_t w)
{
    // Multiplication carries differences only towards the high bits; the shift below brings them
    // back down for the next round.
    h = (h ^ w) * kMul;
    return h ^ (h >> 29);
}

// Eight bytes at a time: the digest only has to tell edits apart, and is on the path of every
// step of the edit history over the whole document.
inline uint64_t mixBytes(uint64_t h, const void *data, size_t len)
{
    const auto *p = static_cast<const unsigned char *>(data);
    // The length tells apart inputs that the zero padding of the tail would make equal. Eleven
    // bytes give one whole word and a tail of three.
    h = mixWord(h, len);
    while (len >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = mixWord(h, w);
        p += 8;
        len -= 8;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, p, len);
    return mixWord(h, tail);
}

inline uint64_t mixText(uint64_t h, const char *s)
{
    return s ? mixBytes(h, s, std::strlen(s)) : mixWord(h, 0);
}

} // namespace

// Returns 0 for a null value and also when the stack cannot grow.
uint64_t jv_content_hash(const JsonValue *v)
{
    if (!v)
        return 0;
    // An explicit stack: a deeply nested value must not exhaust the call stack.
    Stack<const JsonValue *> todo;
    if (!todo.push(v))
        return 0;
    uint64_t h = 0xcbf29ce484222325ull;
    while (todo.size > 0) {
        const JsonValue *x = todo.data[--todo.size];
        // A string that refers to outside text writes the same as one that owns its text.
        const int32_t kind = x->kind == JV_STRING_REF ? int32_t(JV_STRING) : int32_t(x->kind);
        h = mixWord(h, static_cast<uint64_t>(kind));
        switch (x->kind) {
        case JV_STRING:
        case JV_STRING_REF:
            h = mixText(h, valueText(x));
            break;
        case JV_NUMBER:
            // The raw bits are mixed, so 0 and -0 differ, as they do in the written text.
            h = mixBytes(h, &x->u.num, sizeof x->u.num);
            break;
        case JV_INT64:
            h = mixBytes(h, &x->u.i64, sizeof x->u.i64);
            break;
        case JV_BOOLEAN:
            h = mixWord(h, static_cast<uint64_t>(x->u.boolean));
            break;
        case JV_OBJECT: {
            const JsonObject *o = objectOf(x);
            h = mixWord(h, o->count);
            // Room for all the children is reserved here, as the pushes below go unchecked.
            if (!todo.reserve(todo.size + o->count))
                return 0;
            for (uint32_t i = 0; i < o->count; ++i)
                h = mixText(h, o->members[i].name);
            // Pushed last to first, so that member 0 is popped next and its whole subtree is mixed
            // before member 1.
            for (uint32_t i = o->count; i > 0; --i)
                todo.push(o->members[i - 1].value);
            break;
        }
        case JV_ARRAY: {
            const JsonArray *a = arrayOf(x);
            h = mixWord(h, a->count);
            if (!todo.reserve(todo.size + a->count))
                return 0;
            for (uint32_t i = a->count; i > 0; --i)
                todo.push(a->items[i - 1]);
            break;
        }
        default:
            break;
        }
    }
    return h;
}
