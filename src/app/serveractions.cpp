#include "app/serveractions.h"

#include "base/documentaccess.h"
#include "base/prompts.h"
#include "base/serverops.h"
#include "base/serverprofiles.h"
#include "base/serversettings.h"
#include "model/json.h"
#include "secret/secret.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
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

// What the request's thread hands back, and the flag that stops it; shared, because a thread
// that cannot stop at once (a name being resolved) finishes on its own after a cancel.
struct Outcome
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    ServerReply reply;
    std::atomic<bool> cancel{false};
};

bool s_keyringAsked = false; // a call of the access key's store waits for the keyring

// What a call of the key store hands back from its thread; shared, so a thread still running
// when the application quits writes into memory that is still there.
template <typename T> struct KeyringOutcome
{
    std::mutex mutex;
    bool done = false;
    T value{};
};

// Runs work, which may ask the desktop's keyring, on a thread of its own while the event loop
// keeps running: the keyring's prompt (choosing a password for a new keyring, unlocking one) can
// stay open as long as the user likes, and the window must keep painting meanwhile. A store
// that asks no keyring (the key file) runs at once. The default value when the application quit
// before the work ended.
template <typename T> T askKeyring(const std::function<T()> &work)
{
    if (!secretServiceMayBeAsked())
        return work();
    auto outcome = std::make_shared<KeyringOutcome<T>>();
    std::thread([outcome, work] {
        T value = work();
        std::lock_guard<std::mutex> lock(outcome->mutex);
        outcome->value = std::move(value);
        outcome->done = true;
    }).detach();
    s_keyringAsked = true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        std::lock_guard<std::mutex> lock(outcome->mutex);
        if (outcome->done)
            loop.quit();
    });
    poll.start(10);
    loop.exec();
    s_keyringAsked = false;
    std::lock_guard<std::mutex> lock(outcome->mutex);
    return outcome->done ? outcome->value : T{};
}

// Once in a run, after the keyring failed or its prompt was cancelled: where the key goes now.
void tellKeyringFallback()
{
    if (takeSecretFallbackNotice()) {
        Prompts::current().information(
            nullptr, QString(),
            QStringLiteral("系统密钥环不可用或已取消，访问密钥改为加密保存在本机的密钥文件中。"
                           "本次运行不再询问密钥环。"));
    }
}

// How long a cancel waits for the request's thread to notice it: the socket layer looks at the
// flag every 50 ms, so only a name still being resolved takes longer, and is left to finish.
constexpr int kCancelJoinMs = 500;

bool s_requestRunning = false;
int s_cancelBoxDelayMs = kCancelAfterMs;

} // namespace

int cancelBoxDelayMs()
{
    return s_cancelBoxDelayMs;
}

void setCancelBoxDelayMs(int ms)
{
    s_cancelBoxDelayMs = ms > 0 ? ms : kCancelAfterMs;
}

bool serverRequestRunning()
{
    return s_requestRunning || s_keyringAsked;
}

RequestRun
runServerRequest(const QString &busyText,
                 const std::function<ServerReply(const std::atomic<bool> &cancel)> &request)
{
    RequestRun run;
    if (s_requestRunning) {
        run.state = RequestRun::Busy;
        return run;
    }
    s_requestRunning = true;
    auto outcome = std::make_shared<Outcome>();
    // The request owns copies of everything it sends; the thread touches nothing else.
    std::thread worker([outcome, request] {
        ServerReply reply = request(outcome->cancel);
        std::lock_guard<std::mutex> lock(outcome->mutex);
        outcome->reply = std::move(reply);
        outcome->done = true;
        outcome->finished.notify_all();
    });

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
    QTimer::singleShot(s_cancelBoxDelayMs, &loop, [&] {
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

    std::unique_lock<std::mutex> lock(outcome->mutex);
    if (outcome->done) {
        run.state = RequestRun::Finished;
        run.reply = outcome->reply;
    } else {
        // Cancelled, or the application quit while waiting: the request closes its socket and
        // its thread ends, so cancels cannot pile up threads and connections.
        run.state = RequestRun::Cancelled;
        outcome->cancel = true;
        outcome->finished.wait_for(lock, std::chrono::milliseconds(kCancelJoinMs),
                                   [&] { return outcome->done; });
    }
    const bool ended = outcome->done;
    lock.unlock();
    if (ended)
        worker.join();
    else
        worker.detach();
    return run;
}

QString uploadFlow(const QString &address, const QString &key, const QString &number)
{
    if (!key.isEmpty())
        keepSecretsOutOfDumps();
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
    return uploadedFlowName(run.reply, key);
}

namespace {

// The configured limits of a request, with the flag its run's cancel sets.
ServerLimits limitsCancelledBy(const std::atomic<bool> &cancel)
{
    ServerLimits limits = configuredServerLimits();
    limits.cancel = &cancel;
    return limits;
}

} // namespace

RequestRun uploadFlowBytes(const QString &address, const QString &key, const QString &number,
                           const QByteArray &body)
{
    if (!key.isEmpty())
        keepSecretsOutOfDumps();
    const RequestRun run =
        runServerRequest(QStringLiteral("正在上传流程…"), [=](const std::atomic<bool> &cancel) {
            return requestUpload(address, key, number, body, limitsCancelledBy(cancel));
        });
    if (run.state == RequestRun::Finished)
        Prompts::current().information(nullptr, QString(), shownReplyMessage(run.reply, key));
    return run;
}

void testCall(const QString &extension, const QString &flowName, const QString &address,
              const QString &key)
{
    if (!key.isEmpty())
        keepSecretsOutOfDumps();
    const RequestRun run =
        runServerRequest(QStringLiteral("正在请求呼叫…"), [=](const std::atomic<bool> &cancel) {
            return requestCall(extension, flowName, address, key, limitsCancelledBy(cancel));
        });
    if (run.state != RequestRun::Finished)
        return;
    const ServerReply &reply = run.reply;
    if (reply.sent && reply.text.startsWith(QLatin1String("+OK")))
        return;
    Prompts::current().warning(nullptr, QString(), shownReplyMessage(reply, key));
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
    // Before the key is in memory, so no core file of this run can hold it.
    if (ServerSettings::hasKey())
        keepSecretsOutOfDumps();
    struct Read
    {
        ServerSettings::KeyRead result = ServerSettings::KeyRead::Read;
        QString key;
    };
    const Read read = askKeyring<Read>([] {
        Read r;
        r.result = ServerSettings::readKey(&r.key);
        return r;
    });
    tellKeyringFallback();
    const QString key = read.key;
    switch (read.result) {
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
    case ServerSettings::KeyRead::StoreMissing:
        Prompts::current().warning(nullptr, QString(),
                                   QStringLiteral("保存的访问密钥无法解密：加密它的主密钥已不存在"
                                                  "（密钥存储文件或密钥环中的条目已被删除），"
                                                  "请重新输入访问密钥。"));
        break;
    case ServerSettings::KeyRead::StoreUnavailable:
        Prompts::current().warning(nullptr, QString(),
                                   QStringLiteral("密钥存储服务没有响应，保存的访问密钥暂时无法"
                                                  "读取，请稍后再试或重新输入访问密钥。"));
        break;
    }
    return key;
}

bool storeAccessKey(const QString &key)
{
    if (!key.isEmpty())
        keepSecretsOutOfDumps();
    const bool stored = askKeyring<bool>([key] { return ServerSettings::setKey(key); });
    tellKeyringFallback();
    if (stored)
        return true;
    if (askKeyring<bool>([] { return ServerSettings::keyStoreDamaged(); })) {
        if (!offerNewKeyStore(QStringLiteral("密钥存储文件已损坏，访问密钥无法保存。\n"
                                             "是否新建密钥存储并保存访问密钥？"
                                             "原来保存的访问密钥已无法读取。")))
            return false;
        if (askKeyring<bool>([key] { return ServerSettings::setKey(key); }))
            return true;
    }
    Prompts::current().warning(nullptr, QString(), QStringLiteral("访问密钥未能保存。"));
    return false;
}

ServerSettings::KeyRead readProfileKey(const QString &profile, QString *key)
{
    keepSecretsOutOfDumps();
    struct Read
    {
        ServerSettings::KeyRead result = ServerSettings::KeyRead::Read;
        QString key;
    };
    const Read read = askKeyring<Read>([profile] {
        Read r;
        r.result = ServerProfiles::readKey(profile, &r.key);
        return r;
    });
    tellKeyringFallback();
    if (key)
        *key = read.key;
    return read.result;
}

bool writeProfileKey(const QString &profile, const QString &key)
{
    if (!key.isEmpty())
        keepSecretsOutOfDumps();
    const bool stored =
        askKeyring<bool>([profile, key] { return ServerProfiles::setKey(profile, key); });
    tellKeyringFallback();
    return stored;
}
