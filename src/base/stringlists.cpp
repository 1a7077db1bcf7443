/*
 * Converts between Qt string lists and the document's JSON arrays, and picks the spoken texts out
 * of playback entries. Reading copies the strings out; writing refills an existing array or builds
 * a new one through jsonStringArray.
 */
#include "base/stringlists.h"

#include "model/json.h"

QStringList jsonStringList(const JsonObject *obj, const char *path)
{
    QStringList out;
    const JsonArray *arr = jo_path_get_array(obj, path);
    const uint32_t n = ja_count(arr);
    out.reserve(int(n));
    // fromUtf8 turns a null string into an empty one, so list positions match array positions.
    for (uint32_t i = 0; i < n; ++i)
        out.append(QString::fromUtf8(ja_get_string(arr, i)));
    return out;
}

JsonValue *jsonStringArray(const QStringList &items)
{
    JsonValue *v = jv_init_array();
    JsonArray *arr = jv_array(v);
    if (!arr)
        return nullptr;
    for (const QString &s : items) {
        if (ja_append_string(arr, s.toUtf8().constData()) != 0) {
            jv_free(v);
            return nullptr;
        }
    }
    return v;
}

bool setJsonStringList(JsonObject *obj, const char *path, const QStringList &items)
{
    JsonArray *arr = jo_path_get_array(obj, path);
    if (arr != nullptr) {
        // Filled in place: pointers to the array stay valid.
        ja_clear(arr);
        for (const QString &s : items)
            ja_append_string(arr, s.toUtf8().constData());
        return true;
    }
    JsonValue *v = jsonStringArray(items);
    // On success the new array belongs to obj; on failure it is still ours to free.
    if (jo_path_set_value(obj, path, v) != 0) {
        jv_free(v);
        return false;
    }
    return true;
}

QStringList promptTextsOf(const QStringList &playbacks)
{
    QStringList out;
    for (const QString &s : playbacks) {
        if (s.contains(QLatin1String("://")))
            continue;
        const int dot = s.lastIndexOf(QLatin1Char('.'));
        // "hi.ab" has size 5 and its dot at 2, so it stays; "a.wav" has its dot at 1 and is left
        // out.
        if (dot < 0 || dot == s.size() - 3)
            out.append(s);
    }
    return out;
}
