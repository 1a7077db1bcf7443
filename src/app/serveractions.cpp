#include "app/serveractions.h"

#include "base/documentaccess.h"
#include "base/prompts.h"
#include "base/redaction.h"
#include "base/serverops.h"
#include "base/serversettings.h"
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
    Prompts::current().information(nullptr, QString(), redactSecret(reply.message, key));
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
    Prompts::current().warning(nullptr, QString(), redactSecret(reply.message, key));
}

// Asks whether to start a new key store in place of the damaged one; true when one was started.
static bool offerNewKeyStore(const QString &question)
{
    if (!Prompts::current().question(nullptr, QString(), question))
        return false;
    if (ServerSettings::startNewKeyStore())
        return true;
    Prompts::current().warning(nullptr, QString(), QStringLiteral("无法新建密钥存储。"));
    return false;
}

QString loadAccessKey()
{
    QString key;
    switch (ServerSettings::readKey(&key)) {
    case ServerSettings::KeyRead::Read:
        break;
    case ServerSettings::KeyRead::StoreDamaged:
        offerNewKeyStore(QStringLiteral("密钥存储文件已损坏，保存的访问密钥无法读取。\n"
                                        "是否新建密钥存储？原来的访问密钥已无法恢复，"
                                        "新建后请重新输入访问密钥。"));
        break;
    case ServerSettings::KeyRead::NotOpened:
        Prompts::current().warning(nullptr, QString(),
                                   QStringLiteral("保存的访问密钥无法解密（它可能属于其他用户或"
                                                  "其他计算机），请重新输入访问密钥。"));
        break;
    }
    return key;
}

bool storeAccessKey(const QString &key)
{
    if (ServerSettings::setKey(key))
        return true;
    if (ServerSettings::keyStoreDamaged()) {
        if (!offerNewKeyStore(QStringLiteral("密钥存储文件已损坏，访问密钥无法保存。\n"
                                             "是否新建密钥存储并保存访问密钥？"
                                             "原来保存的访问密钥已无法读取。")))
            return false;
        if (ServerSettings::setKey(key))
            return true;
    }
    Prompts::current().warning(nullptr, QString(), QStringLiteral("访问密钥未能保存。"));
    return false;
}
