// Reads arbitrary bytes; whatever reads must write, read back and write again to the same bytes,
// in both forms. The same bytes given to the reader in pieces must read alike: the same tree, or
// a failure at the same offset. A copy of the tree writes the same bytes, and in every object
// each member is found where it stands, also while members are taken out of it.
#include "model/json.h"
#include "model/jsonedit.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

static void roundTrip(const JsonValue *v, bool indented)
{
    char *first = indented ? jv_serialize_pretty(v) : jv_serialize(v);
    if (!first)
        std::abort();
    JsonValue *again = jv_parse(first);
    if (!again)
        std::abort();
    char *second = indented ? jv_serialize_pretty(again) : jv_serialize(again);
    if (!second || std::strcmp(first, second) != 0)
        std::abort();
    jv_free_text(second);
    jv_free(again);
    jv_free_text(first);
}

namespace {

struct Pieces
{
    const uint8_t *data;
    size_t size;
    size_t piece;
    size_t at;
};

int64_t nextPiece(void *context, char *buffer, size_t capacity)
{
    auto *p = static_cast<Pieces *>(context);
    size_t n = p->size - p->at;
    if (n > p->piece)
        n = p->piece;
    if (n > capacity)
        n = capacity;
    std::memcpy(buffer, p->data + p->at, n);
    p->at += n;
    return int64_t(n);
}

} // namespace

static void compareInPieces(const uint8_t *data, size_t size, const JsonValue *whole,
                            uint64_t wholeOffset, size_t piece)
{
    Pieces source{data, size, piece, 0};
    uint64_t offset = 0;
    JsonValue *v = jv_parse_source(&nextPiece, &source, size, &offset);
    if (!v != !whole || source.at != size)
        std::abort();
    if (!v) {
        if (offset != wholeOffset)
            std::abort();
        return;
    }
    char *a = jv_serialize(whole);
    char *b = jv_serialize(v);
    if (!a || !b || std::strcmp(a, b) != 0)
        std::abort();
    jv_free_text(a);
    jv_free_text(b);
    jv_free(v);
}

static void compareCopy(const JsonValue *v)
{
    JsonValue *copy = jv_copy(v);
    char *a = jv_serialize(v);
    char *b = jv_serialize(copy);
    if (!copy || !a || !b || std::strcmp(a, b) != 0)
        std::abort();
    jv_free_text(a);
    jv_free_text(b);
    jv_free(copy);
}

static void findEveryMember(const JsonObject *o)
{
    const uint32_t n = jo_count(o);
    for (uint32_t i = 0; i < n; ++i) {
        if (jo_index_of(o, jo_name_at(o, i)) != int64_t(i))
            std::abort();
    }
}

// In every object below v (depth first, as far as a stack of a bounded size reaches) each member
// is found where it stands; then the root object loses its members one by one from the front,
// which moves the last one into the gap each time, and the rest are still found after each step.
static void lookupsFollowRemovals(JsonValue *v)
{
    const JsonValue *todo[256];
    size_t size = 0;
    todo[size++] = v;
    while (size > 0) {
        const JsonValue *x = todo[--size];
        if (const JsonArray *a = jv_array(x)) {
            for (uint32_t i = 0; i < ja_count(a) && size < 256; ++i)
                todo[size++] = ja_value_at(a, i);
        } else if (const JsonObject *o = jv_object(x)) {
            findEveryMember(o);
            for (uint32_t i = 0; i < jo_count(o) && size < 256; ++i)
                todo[size++] = jo_value_at(o, i);
        }
    }
    JsonObject *root = jv_object(v);
    const bool small = jo_count(root) <= 300;
    while (jo_count(root) > 0) {
        if (jo_remove(root, jo_name_at(root, 0)) != 0)
            std::abort();
        if (small)
            findEveryMember(root);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint64_t offset = 0;
    JsonValue *v = jv_parse_n_at(reinterpret_cast<const char *>(data), size, &offset);
    // Pieces of one byte cut every token; a size taken from the input cuts them elsewhere.
    compareInPieces(data, size, v, offset, 1);
    compareInPieces(data, size, v, offset, 2 + (size > 0 ? data[size - 1] % 61 : 0));
    if (!v)
        return 0;
    roundTrip(v, false);
    roundTrip(v, true);
    compareCopy(v);
    lookupsFollowRemovals(v);
    jv_free(v);
    return 0;
}
