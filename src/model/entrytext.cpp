/*
 * Reads a value of a JSON entry as text without changing the entry. valueAt finds the value,
 * entryText converts a single one, and entryTextList converts an array item by item, handing a
 * value of another kind to entryText.
 */
#include "model/entrytext.h"

#include "model/json.h"

#include <cstring>

static const JsonValue *valueAt(const JsonObject *entry, const char *name)
{
    if (entry == nullptr || name == nullptr)
        return nullptr;
    // A dot makes name a path, so a key that itself holds a dot is not found here.
    return std::strchr(name, '.') != nullptr ? jo_path_get_value(entry, name)
                                             : jo_get_value(entry, name);
}

// The text of a number or boolean value as written to the file; false for other kinds.
static bool writtenScalar(const JsonValue *v, std::string *out)
{
    // jv_kind gives -1 for null, so a missing value stops here; an int64 of 5 is written as L5.
    const int32_t kind = jv_kind(v);
    if (kind != JV_NUMBER && kind != JV_INT64 && kind != JV_BOOLEAN)
        return false;
    char *text = jv_serialize(v);
    if (text == nullptr)
        return false;
    out->assign(text);
    jv_free_text(text);
    return true;
}

static bool isString(const JsonValue *v)
{
    const int32_t kind = jv_kind(v);
    return kind == JV_STRING || kind == JV_STRING_REF;
}

std::string entryText(const JsonObject *entry, const char *name)
{
    const JsonValue *v = valueAt(entry, name);
    std::string out;
    if (isString(v)) {
        const char *s = std::strchr(name, '.') != nullptr ? jo_path_get_string(entry, name)
                                                          : jo_get_string(entry, name);
        if (s != nullptr)
            out.assign(s);
    } else {
        writtenScalar(v, &out);
    }
    return out;
}

std::vector<std::string> entryTextList(const JsonObject *entry, const char *name)
{
    std::vector<std::string> out;
    const JsonValue *v = valueAt(entry, name);
    const JsonArray *arr = jv_array(v);
    if (arr == nullptr) {
        std::string text = entryText(entry, name);
        // A lone empty string gives an empty list, while an empty string inside an array stays an
        // item.
        if (!text.empty())
            out.push_back(std::move(text));
        return out;
    }
    const uint32_t n = ja_count(arr);
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const JsonValue *item = ja_value_at(arr, i);
        std::string text;
        if (isString(item)) {
            const char *s = ja_get_string(arr, i);
            text.assign(s != nullptr ? s : "");
        } else if (!writtenScalar(item, &text)) {
            // Skipping shifts later items: ["a", null, 5] gives "a" and "5", with 5 at index 1
            // instead of 2.
            continue;
        }
        out.push_back(std::move(text));
    }
    return out;
}
