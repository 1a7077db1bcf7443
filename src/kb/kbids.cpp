#include "kb/kbids.h"

#include "model/json.h"

namespace {
// Far below the largest qint64, so counting up from a capped number never overflows.
constexpr qint64 kIdNumberCap = Q_INT64_C(1) << 52;
} // namespace

qint64 kbIdNumber(const char *id)
{
    if (id == nullptr || *id == '\0')
        return 0;
    qint64 n = 0;
    for (const char *p = id + 1; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
        if (n >= kIdNumberCap)
            return kIdNumberCap;
    }
    return n;
}

QByteArray kbNextFreeId(char prefix, qint64 *counter, const JsonObject *holder)
{
    QByteArray id;
    do {
        ++*counter;
        id = prefix + QByteArray::number(*counter);
    } while (jo_has(holder, id.constData()));
    return id;
}
