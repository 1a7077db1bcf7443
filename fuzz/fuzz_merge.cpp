// Reads three documents from arbitrary bytes (separated by zero bytes) and compares and merges
// them every way round. Whatever reads must diff, print and merge without a fault, merging
// with nothing to take must give our script unchanged, to the byte, and merging into a script
// that kept the base must take all of theirs (which a field mistaken for another one misses).
#include "diff/scriptdiff.h"
#include "diff/scriptfacts.h"
#include "diff/scriptmerge.h"
#include "model/json.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

static std::string compact(const JsonValue *v)
{
    char *t = jv_serialize(v);
    if (!t)
        std::abort();
    std::string out(t);
    jv_free_text(t);
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    JsonValue *docs[3] = {nullptr, nullptr, nullptr};
    size_t start = 0;
    for (int i = 0; i < 3 && start <= size; ++i) {
        const void *zero = std::memchr(text + start, 0, size - start);
        const size_t end = zero ? size_t(static_cast<const char *>(zero) - text) : size;
        docs[i] = jv_parse_n(text + start, end - start);
        start = end + 1;
    }
    JsonObject *roots[3];
    for (int i = 0; i < 3; ++i)
        roots[i] = jv_object(docs[i]) ? jv_object(docs[i]) : jv_object(docs[0]);
    if (roots[0]) {
        const scriptfacts::Facts a = scriptfacts::collectFacts(roots[0]);
        const scriptfacts::Facts b = scriptfacts::collectFacts(roots[1]);
        const auto changes = scriptdiff::diffFacts(a, b, {true});
        scriptdiff::changesText(changes);
        if (scriptdiff::changesJson(changes).empty())
            std::abort();
        scriptdiff::factsText(b);
        // A script compared with itself means the same.
        if (!scriptdiff::diffFacts(b, b, {true}).empty())
            std::abort();

        scriptmerge::Outcome same = scriptmerge::mergeScripts(roots[0], roots[1], roots[0]);
        if (same.document) {
            if (compact(same.document) != compact(jo_wrapping_value(roots[1])))
                std::abort();
            jv_free(same.document);
        }
        scriptmerge::Outcome all = scriptmerge::mergeScripts(roots[0], roots[0], roots[1]);
        if (all.document) {
            const scriptfacts::Facts m = scriptfacts::collectFacts(jv_object(all.document));
            if (all.conflicts.empty() && all.renumbered.empty()
                && !scriptdiff::diffFacts(m, b, {true}).empty())
                std::abort();
            jv_free(all.document);
        }
        scriptmerge::Outcome out = scriptmerge::mergeScripts(roots[0], roots[1], roots[2]);
        if (out.document) {
            char *pretty = jv_serialize_pretty(out.document);
            JsonValue *again = pretty ? jv_parse(pretty) : nullptr;
            if (!again)
                std::abort();
            jv_free(again);
            jv_free_text(pretty);
            jv_free(out.document);
        }
    }
    for (JsonValue *d : docs)
        jv_free(d);
    return 0;
}
