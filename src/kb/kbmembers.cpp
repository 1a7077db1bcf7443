#include "kb/kbmembers.h"

#include "model/json.h"

#include <QByteArrayList>
#include <QVector>
#include <cstring>

bool kbRemoveMemberInOrder(JsonObject *obj, const char *name)
{
    if (obj == nullptr || name == nullptr)
        return false;
    const uint32_t n = jo_count(obj);
    uint32_t at = n;
    for (uint32_t i = 0; i < n && at == n; ++i) {
        if (std::strcmp(jo_name_at(obj, i), name) == 0)
            at = i;
    }
    if (at == n)
        return false;
    // Removal moves the last member into the freed place. Taking the later members out from the
    // last one backwards moves nothing, and neither does removing the member once it is the last;
    // the later members then go back in their old order.
    QByteArrayList names;
    QVector<JsonValue *> values;
    for (uint32_t i = n; i-- > at + 1;) {
        names.prepend(QByteArray(jo_name_at(obj, i)));
        values.prepend(jo_value_at(obj, i));
        jo_detach(obj, names.first().constData());
    }
    const bool removed = jo_remove(obj, name) == 0;
    for (int i = 0; i < names.size(); ++i) {
        if (jo_set_value(obj, names.at(i).constData(), values.at(i)) != 0)
            jv_free(values.at(i));
    }
    return removed;
}
