#include "kb/kbmembers.h"

#include "model/json.h"
#include "model/jsonedit.h"

JsonValue *kbDetachedCopy(const JsonValue *v)
{
    return v != nullptr ? jv_copy(v) : nullptr;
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
