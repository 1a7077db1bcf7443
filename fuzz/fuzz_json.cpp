// Reads arbitrary bytes; whatever reads must write, read back and write again to the same bytes,
// in both forms. The same bytes given to the reader in pieces must read alike: the same tree, or
// a failure at the same offset.
#include "model/json.h"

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
    jv_free(v);
    return 0;
}
