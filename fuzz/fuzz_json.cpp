// Reads arbitrary bytes; whatever reads must write, read back and write again to the same bytes,
// in both forms.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    JsonValue *v = jv_parse_n(reinterpret_cast<const char *>(data), size);
    if (!v)
        return 0;
    roundTrip(v, false);
    roundTrip(v, true);
    jv_free(v);
    return 0;
}
