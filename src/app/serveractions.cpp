#include "app/serveractions.h"

#include "base/documentaccess.h"
#include "base/prompts.h"
#include "base/serverops.h"
#include "model/json.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

// The wait cursor while a request blocks the GUI thread.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

QString uploadFlow(const QString &address, const QString &key, const QString &number)
{
    JsonObject *root = currentDocumentRoot();
    char *text = root ? jv_serialize(jo_wrapping_value(root)) : nullptr;
    if (!text) {
        Prompts::current().warning(nullptr, QString(), QStringLiteral("没有可上传的流程文档。"));
        return QString();
    }
    const QByteArray body(text);
    jv_free_text(text);
    ServerReply reply;
    {
        WaitCursor cursor;
        reply = requestUpload(address, key, number, body);
    }
    Prompts::current().information(nullptr, QString(), reply.message);
    return reply.code == 200 ? reply.text : QString();
}

void testCall(const QString &extension, const QString &flowName, const QString &address,
              const QString &key)
{
    ServerReply reply;
    {
        WaitCursor cursor;
        reply = requestCall(extension, flowName, address, key);
    }
    if (reply.sent && reply.text.startsWith(QLatin1String("+OK")))
        return;
    Prompts::current().warning(nullptr, QString(), reply.message);
}
