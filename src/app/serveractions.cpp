#include "app/serveractions.h"

#include "base/documentaccess.h"
#include "base/prompts.h"
#include "base/redaction.h"
#include "base/serverops.h"
#include "base/serversettings.h"
#include "model/json.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// The wait cursor while a request runs.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// What the request's thread hands back; shared, because after a cancel the thread finishes on
// its own while nobody waits for it any more.
struct Outcome
{
    std::mutex mutex;
    bool done = false;
    ServerReply reply;
};

bool s_requestRunning = false;

// The result message with the sentence that explains a failed request.
QString shownMessage(const ServerReply &reply, const QString &key)
{
    QString text = reply.message;
    if (reply.sent) {
        const QString why = resultExplanation(reply.code);
        if (!why.isEmpty())
            text += QLatin1Char('\n') + why;
    }
    return redactSecret(text, key);
}

} // namespace

bool serverRequestRunning()
{
    return s_requestRunning;
}

RequestRun runServerRequest(const QString &busyText, const std::function<ServerReply()> &request)
{
    RequestRun run;
    if (s_requestRunning) {
        run.state = RequestRun::Busy;
        return run;
    }
    s_requestRunning = true;
    auto outcome = std::make_shared<Outcome>();
    // The request owns copies of everything it sends; the thread touches nothing else.
    std::thread([outcome, request] {
        ServerReply reply = request();
        std::lock_guard<std::mutex> lock(outcome->mutex);
        outcome->reply = std::move(reply);
        outcome->done = true;
    }).detach();

    WaitCursor cursor;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        std::lock_guard<std::mutex> lock(outcome->mutex);
        if (outcome->done)
            loop.quit();
    });
    poll.start(10);
    // A request that takes longer than a moment gets a busy box with its cancel button; it is
    // only shown (no modal loop of its own), and keeps the window from starting more while open.
    std::unique_ptr<QProgressDialog> busy;
    QTimer::singleShot(kCancelAfterMs, &loop, [&] {
        busy = std::make_unique<QProgressDialog>(busyText, QStringLiteral("取消"), 0, 0);
        busy->setObjectName(QStringLiteral("progressDialog_server"));
        busy->setWindowTitle(QStringLiteral("请稍候"));
        busy->setWindowModality(Qt::ApplicationModal);
        busy->setMinimumDuration(0);
        busy->setAutoClose(false);
        busy->setAutoReset(false);
        QObject::connect(busy.get(), &QProgressDialog::canceled, &loop, &QEventLoop::quit);
        busy->show();
    });
    loop.exec();
    busy.reset();
    s_requestRunning = false;

    std::lock_guard<std::mutex> lock(outcome->mutex);
    if (outcome->done) {
        run.state = RequestRun::Finished;
        run.reply = outcome->reply;
    } else {
        // Cancelled, or the application quit while waiting.
        run.state = RequestRun::Cancelled;
    }
    return run;
}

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
    const RequestRun run = uploadFlowBytes(address, key, number, body);
    if (run.state != RequestRun::Finished)
        return QString();
    return run.reply.code == 200 ? run.reply.text : QString();
}

RequestRun uploadFlowBytes(const QString &address, const QString &key, const QString &number,
                           const QByteArray &body)
{
    const RequestRun run = runServerRequest(
        QStringLiteral("正在上传流程…"), [=] { return requestUpload(address, key, number, body); });
    if (run.state == RequestRun::Finished)
        Prompts::current().information(nullptr, QString(), shownMessage(run.reply, key));
    return run;
}

void testCall(const QString &extension, const QString &flowName, const QString &address,
              const QString &key)
{
    const RequestRun run = runServerRequest(QStringLiteral("正在请求呼叫…"), [=] {
        return requestCall(extension, flowName, address, key);
    });
    if (run.state != RequestRun::Finished)
        return;
    const ServerReply &reply = run.reply;
    if (reply.sent && reply.text.startsWith(QLatin1String("+OK")))
        return;
    Prompts::current().warning(nullptr, QString(), shownMessage(reply, key));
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
