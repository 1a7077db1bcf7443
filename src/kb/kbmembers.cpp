#include "kb/kbmembers.h"

#include "model/json.h"
#include "model/jsonedit.h"

JsonValue *kbDetachedCopy(const JsonValue *v)
{
    if (v == nullptr)
        return nullptr;
    char *text = jv_serialize(v);
    JsonValue *copy = text != nullptr ? jv_parse(text) : nullptr;
    jv_free_text(text);
    return copy;
}

JsonValue *kbCopyWithout(const JsonObject *obj, const char *name)
{
    const int64_t at = jo_index_of(obj, name);
    if (at < 0)
        return nullptr;
    JsonValue *copy = kbDetachedCopy(jo_wrapping_value(obj));
    JsonObject *c = jv_object(copy);
    if (c == nullptr) {
        jv_free(copy);
        return nullptr;
    }
    // Removal moves the last member into the freed position; carried to the end first, one swap
    // with each later member, the member leaves the others in their order.
    const uint32_t n = jo_count(c);
    for (uint32_t i = uint32_t(at); i + 1 < n; ++i)
        jo_swap_members(c, i, i + 1);
    jo_remove(c, name);
    return copy;
}

JsonValue *kbArrayCopy(const JsonArray *arr, int64_t skip, const char *append)
{
    JsonValue *copy = arr != nullptr ? kbDetachedCopy(ja_wrapping_value(arr)) : jv_init_array();
    JsonArray *c = jv_array(copy);
    if (c == nullptr) {
        jv_free(copy);
        return nullptr;
    }
    if (skip >= 0)
        ja_remove_at(c, uint32_t(skip));
    if (append != nullptr && ja_append_string(c, append) != 0) {
        jv_free(copy);
        return nullptr;
    }
    return copy;
}

JsonValue *kbStringArray(const QStringList &items)
{
    JsonValue *v = jv_init_array();
    JsonArray *arr = jv_array(v);
    for (const QString &s : items) {
        if (ja_append_string(arr, s.toUtf8().constData()) != 0) {
            jv_free(v);
            return nullptr;
        }
    }
    return v;
}
