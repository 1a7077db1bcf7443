// The window's upload and test-call operations against the scripted loopback server, with the
// message boxes answered by ScriptedPrompts.

#include "app/serveractions.h"
#include "base/digest.h"
#include "base/documentaccess.h"
#include "base/serverops.h"
#include "base/serversettings.h"
#include "model/json.h"
#include "net/vx_socket.h"
#include "scriptedprompts.h"
#include "scriptedserver.h"
#include "secret/secret.h"
#include "stallingbus.h"
#include "testdocument.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using Ending = ScriptedServer::Ending;

namespace {

QByteArray bytes(const std::string &s)
{
    return QByteArray(s.data(), static_cast<int>(s.size()));
}

QByteArray requestLine(const std::string &request)
{
    return bytes(request.substr(0, request.find("\r\n")));
}

QByteArray requestBody(const std::string &request)
{
    const size_t at = request.find("\r\n\r\n");
    return at == std::string::npos ? QByteArray() : bytes(request.substr(at + 4));
}

std::string reply(const std::string &status, const std::string &body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n"
           + body;
}

const char kDoc[] = "{\"version\": 3, \"flow\": {\"Start\": {\"action\": \"start\", "
                    "\"name\": \"\xe5\xbc\x80\xe5\xa7\x8b\"}}, \"lock\": false}";
const QByteArray kCompact = "{\"version\":3,\"flow\":{\"Start\":{\"action\":\"start\",\"name\":"
                            "\"\xe5\xbc\x80\xe5\xa7\x8b\"}},\"lock\":false}";

// A server that answers every request with a 404 naming the request path, key and all.
std::string echoPath(const std::string &request)
{
    const size_t from = request.find(' ') + 1;
    return reply("404 Not Found",
                 "not found: " + request.substr(from, request.find(' ', from) - from));
}

const QString kDamagedStore = QStringLiteral("密钥存储文件已损坏，保存的访问密钥无法读取。\n"
                                             "是否新建密钥存储？原来的访问密钥已无法恢复，"
                                             "新建后请重新输入访问密钥。");
const QString kDamagedOnStore = QStringLiteral("密钥存储文件已损坏，访问密钥无法保存。\n"
                                               "是否新建密钥存储并保存访问密钥？"
                                               "原来保存的访问密钥已无法读取。");

// Puts the master-key file in the state a row names: "good" (the key that protected the stored
// access key), "damaged" (a file of the wrong size), "other" (another master key).
void setKeyFile(const QString &state)
{
    const QString path = QString::fromStdString(secretKeyFilePath());
    if (state == "good")
        return;
    if (state == "deleted") {
        QVERIFY(QFile::remove(path));
        return;
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(state == "damaged" ? QByteArray("0123456789") : QByteArray(32, 'o'));
}

} // namespace

class TestServerActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void uploadSendsDocument();
    void uploadResults_data();
    void uploadResults();
    void replyThatNeverEndsTimesOut();
    void cutReplyIsAFailure_data();
    void cutReplyIsAFailure();
    void uploadWithoutDocument();
    void digestFollowsDocument();
    void testCallResults_data();
    void testCallResults();
    void testCallRefusedSendsNothing();
    void echoedKeyIsHidden_data();
    void echoedKeyIsHidden();
    void echoedKeyIsNoFlowName_data();
    void echoedKeyIsNoFlowName();
    void loadKeyFromStore_data();
    void loadKeyFromStore();
    void loadedKeyTurnsCoreFilesOff();
    void keyCopiesAfterUpload();
    void storeKeyInDamagedStore_data();
    void storeKeyInDamagedStore();
    void keyringWaitKeepsEventLoopRunning();
    void slowRequestKeepsEventLoopRunning();
    void cancelStopsWaiting();
    void cancelEndsThreadAndSocket();
    void tricklingReplyMeetsDeadline();
    void secondRequestWhileOneRunsIsRefused();

private:
    QTemporaryDir m_config;
};

void TestServerActions::initTestCase()
{
    vx_net_startup();
    // The settings and the master key in a folder of this run's own.
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    QVERIFY(ServerSettings::fileName().startsWith(m_config.path() + '/'));
    setSecretBackend(SecretBackend::KeyFile);
}

void TestServerActions::init()
{
    QFile::remove(ServerSettings::fileName());
    const QString keyFile = QString::fromStdString(secretKeyFilePath());
    QVERIFY(keyFile.startsWith(m_config.path() + '/'));
    for (const QString &name : {keyFile, keyFile + ".damaged"})
        QFile::remove(name);
}

void TestServerActions::uploadSendsDocument()
{
    ScriptedServer server;
    server.setReply(reply("200 OK", "flow-7"));
    TestDocument doc(kDoc);
    ScriptedPrompts prompts;
    const QString address = "127.0.0.1:" + QString::number(server.port());
    const QString name = uploadFlow(address, "a&b#c", QString::fromUtf8("10 01\xe4\xb8\x80"));
    QCOMPARE(name, QStringLiteral("flow-7"));
    QCOMPARE(prompts.kinds(), QStringList{"information"});
    QCOMPARE(prompts.calls[0].caption, QString());
    QCOMPARE(prompts.calls[0].text, QStringLiteral("code:200\n result:flow-7"));
    QVERIFY(!prompts.calls[0].hasParent);
    QVERIFY(!QGuiApplication::overrideCursor()); // the wait cursor is gone again

    const std::string req = server.lastRequest();
    QCOMPARE(requestLine(req), "POST /upload?type=flow&key=a%26b%23c&name=" + md5Hex(kCompact)
                                   + "&number=10%2001%E4%B8%80 HTTP/1.1");
    QVERIFY(req.find("\r\nContent-Type: application/json\r\n") != std::string::npos);
    QVERIFY(req.find("\r\nContent-Length: " + std::to_string(kCompact.size()) + "\r\n")
            != std::string::npos);
    QCOMPARE(requestBody(req), kCompact);
    QVERIFY(req.find("Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n")
            != std::string::npos);

    // Plain letters and digits reach the server exactly as typed, and a typed prefix is kept.
    uploadFlow("http://" + address, "Key42", "123");
    QCOMPARE(requestLine(server.lastRequest()),
             "POST /upload?type=flow&key=Key42&name=" + md5Hex(kCompact) + "&number=123 HTTP/1.1");
}

void TestServerActions::uploadResults_data()
{
    QTest::addColumn<QByteArray>("replyBytes");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<QString>("expectedMessage");
    QTest::newRow("status-500") << bytes(reply("500 Internal", "bad key")) << true << QString()
                                << QStringLiteral("code:500\n result:bad key");
    QTest::newRow("status-200-utf8-name")
        << bytes(reply("200 OK", "\xe6\xb5\x81\xe7\xa8\x8b")) << true
        << QString::fromUtf8("\xe6\xb5\x81\xe7\xa8\x8b")
        << QString::fromUtf8("code:200\n result:\xe6\xb5\x81\xe7\xa8\x8b");
    QTest::newRow("reply-cut-at-zero-byte")
        << bytes(reply("200 OK", std::string("ab\0cd", 5))) << true << QStringLiteral("ab")
        << QStringLiteral("code:200\n result:ab");
    QTest::newRow("reply-of-1023-bytes-fits")
        << bytes(reply("200 OK", std::string(1023, 'n'))) << true << QString(1023, 'n')
        << "code:200\n result:" + QString(1023, 'n');
    QTest::newRow("reply-of-1024-bytes-is-too-big")
        << bytes(reply("200 OK", std::string(1024, 'n'))) << true << QString()
        << "code:-7\n result:" + QString(1023, 'n')
               + QStringLiteral("\n服务器的回复过长（超过 1023 字节）。");
    QTest::newRow("nobody-listening")
        << QByteArray() << false << QString()
        << QStringLiteral("code:-4\n result:\n无法连接服务器，请检查地址、端口和网络。");
}

// Without a status line or a length the reply only ends when the server closes, which this one
// never does: the wait for more data times out. The wait is cut from five seconds to a moment,
// which the request must have waited out before it gave up.
void TestServerActions::replyThatNeverEndsTimesOut()
{
    constexpr int waitMs = 300;
    setServerWaitMs(waitMs);
    const auto restore = qScopeGuard([] { setServerWaitMs(0); });
    QCOMPARE(configuredServerLimits().waitMs, waitMs);
    TestDocument doc(kDoc);
    ScriptedPrompts prompts;
    ScriptedServer server;
    server.setReply("hello", Ending::HoldOpen);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(uploadFlow("127.0.0.1:" + QString::number(server.port()), "K3y", "1"), QString());
    QVERIFY2(clock.elapsed() >= waitMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(prompts.kinds(), QStringList{"information"});
    QCOMPARE(prompts.calls[0].text, QStringLiteral("code:-9\n result:\n等待服务器回复超时。"));
    setServerWaitMs(0);
    QCOMPARE(configuredServerLimits().waitMs, kServerTimeoutMs);
    QCOMPARE(configuredServerLimits().connectMs, kServerTimeoutMs);
}

void TestServerActions::uploadResults()
{
    QFETCH(QByteArray, replyBytes);
    QFETCH(bool, listening);
    QFETCH(QString, expectedName);
    QFETCH(QString, expectedMessage);
    TestDocument doc(kDoc);
    ScriptedPrompts prompts;
    QString address;
    {
        ScriptedServer server;
        server.setReply(replyBytes.toStdString(), Ending::HoldOpen);
        address = "127.0.0.1:" + QString::number(server.port());
        if (listening)
            QCOMPARE(uploadFlow(address, "K3y", "1"), expectedName);
    }
    if (!listening)
        QCOMPARE(uploadFlow(address, "K3y", "1"), expectedName);
    QCOMPARE(prompts.kinds(), QStringList{"information"});
    QCOMPARE(prompts.calls[0].text, expectedMessage);
}

Q_DECLARE_METATYPE(ScriptedServer::Ending)

void TestServerActions::cutReplyIsAFailure_data()
{
    QTest::addColumn<QByteArray>("replyBytes");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<QString>("expectedResult"); // the text after "result:"
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    QTest::newRow("shorter-than-length-then-close")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nflow_par") << Ending::Close
        << "flow_par";
    QTest::newRow("unfinished-chunk-then-close")
        << chunked + "FFFFFFFFFFFFFFFF\r\nabc" << Ending::Close << QString();
    QTest::newRow("no-last-chunk-then-close") << chunked + "4\r\nflow\r\n"
                                              << Ending::Close << QString();
}

// A reply the connection cut short is a failure: no flow name comes of it, and the message
// says what happened.
void TestServerActions::cutReplyIsAFailure()
{
    QFETCH(QByteArray, replyBytes);
    QFETCH(Ending, ending);
    QFETCH(QString, expectedResult);
    TestDocument doc(kDoc);
    ScriptedPrompts prompts;
    ScriptedServer server;
    server.setReply(replyBytes.toStdString(), ending);
    QCOMPARE(uploadFlow("127.0.0.1:" + QString::number(server.port()), "K3y", "1"), QString());
    QCOMPARE(prompts.kinds(), QStringList{"information"});
    const QString text = prompts.calls[0].text;
    QVERIFY2(text.startsWith("code:-12\n result:"), qPrintable(text));
    if (!expectedResult.isEmpty())
        QVERIFY2(text.contains("result:" + expectedResult), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("\n服务器的回复不完整：连接在回复结束前断开。")),
             qPrintable(text));
}

void TestServerActions::uploadWithoutDocument()
{
    ScriptedServer server;
    ScriptedPrompts prompts;
    setCurrentDocumentRoot(nullptr);
    QCOMPARE(uploadFlow("127.0.0.1:" + QString::number(server.port()), "k", "1"), QString());
    QCOMPARE(prompts.kinds(), QStringList{"warning"});
    QCOMPARE(prompts.calls[0].text, QStringLiteral("没有可上传的流程文档。"));
    QVERIFY(server.requests().empty());
}

void TestServerActions::digestFollowsDocument()
{
    ScriptedServer server;
    server.setReply(reply("200 OK", "f"));
    const QString address = "127.0.0.1:" + QString::number(server.port());
    ScriptedPrompts prompts;
    TestDocument doc(kDoc);
    uploadFlow(address, "k", "1");
    const QByteArray first = requestLine(server.lastRequest());
    uploadFlow(address, "k", "1");
    QCOMPARE(requestLine(server.lastRequest()), first);
    jo_path_set_string(doc.root(), "flow.Start.name", "changed");
    uploadFlow(address, "k", "1");
    const QByteArray changed = requestLine(server.lastRequest());
    QVERIFY(changed != first);
    QCOMPARE(changed.mid(changed.indexOf("name=") + 5, 32),
             md5Hex(requestBody(server.lastRequest())));
}

void TestServerActions::testCallResults_data()
{
    QTest::addColumn<QByteArray>("replyBytes");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QStringList>("expectedKinds");
    QTest::addColumn<QString>("expectedMessage");
    QTest::newRow("ok-shows-nothing")
        << bytes(reply("200 OK", "+OK Job-UUID: 1234")) << true << QStringList() << QString();
    QTest::newRow("error-reply") << bytes(reply("200 OK", "-ERR USER_NOT_REGISTERED")) << true
                                 << QStringList{"warning"}
                                 << QStringLiteral("code:200\n result:-ERR USER_NOT_REGISTERED");
    QTest::newRow("empty-reply") << bytes(reply("200 OK", "")) << true << QStringList{"warning"}
                                 << QStringLiteral("code:200\n result:");
    QTest::newRow("ok-with-error-status-still-ok")
        << bytes(reply("403 Forbidden", "+OK")) << true << QStringList() << QString();
    QTest::newRow("nobody-listening")
        << QByteArray() << false << QStringList{"warning"}
        << QStringLiteral("code:-4\n result:\n无法连接服务器，请检查地址、端口和网络。");
}

void TestServerActions::testCallResults()
{
    QFETCH(QByteArray, replyBytes);
    QFETCH(bool, listening);
    QFETCH(QStringList, expectedKinds);
    QFETCH(QString, expectedMessage);
    ScriptedPrompts prompts;
    QString address;
    std::string request;
    {
        ScriptedServer server;
        server.setReply(replyBytes.toStdString());
        address = "127.0.0.1:" + QString::number(server.port());
        if (listening) {
            testCall("1001", "abc", address, "k");
            request = server.lastRequest();
        }
    }
    if (!listening)
        testCall("1001", "abc", address, "k");
    QCOMPARE(prompts.kinds(), expectedKinds);
    if (!expectedKinds.isEmpty()) {
        QCOMPARE(prompts.calls[0].text, expectedMessage);
        QCOMPARE(prompts.calls[0].caption, QString());
    }
    if (listening)
        QCOMPARE(requestLine(request),
                 QByteArray("GET /cli?key=k&cmd=bgapi&arg=originate%20%7Bpark_timeout%3D60000000"
                            "%7Duser/1001%20cti_robot%3Aabc,park%20inline HTTP/1.1"));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestServerActions::testCallRefusedSendsNothing()
{
    ScriptedServer server;
    server.setReply(reply("200 OK", "+OK"));
    ScriptedPrompts prompts;
    testCall("1001", "f,park inline\nbgapi", "127.0.0.1:" + QString::number(server.port()), "k");
    QCOMPARE(prompts.kinds(), QStringList{"warning"});
    QCOMPARE(
        prompts.calls[0].text,
        QStringLiteral("分机号和流程名称不能包含空白、逗号、花括号、引号或换行，呼叫请求未发送。"));
    QTest::qWait(50);
    QVERIFY(server.requests().empty());
}

void TestServerActions::echoedKeyIsHidden_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("sentKey"); // as it stands in the request path
    QTest::newRow("letters-and-digits") << "S3cr3tK3y"
                                        << "S3cr3tK3y";
    QTest::newRow("url-hostile") << "p@ss w/rd#1"
                                 << "p%40ss%20w/rd%231";
}

void TestServerActions::echoedKeyIsHidden()
{
    QFETCH(QString, key);
    QFETCH(QString, sentKey);
    ScriptedServer server;
    server.setResponder(echoPath);
    const QString address = "127.0.0.1:" + QString::number(server.port());
    TestDocument doc(kDoc);
    ScriptedPrompts prompts;
    QCOMPARE(uploadFlow(address, key, "1"), QString());
    QVERIFY(requestLine(server.lastRequest()).contains("key=" + sentKey.toUtf8() + "&"));
    testCall("1001", "abc", address, key);
    QVERIFY(requestLine(server.lastRequest()).contains("key=" + sentKey.toUtf8() + "&"));
    QCOMPARE(prompts.kinds(), (QStringList{"information", "warning"}));
    QCOMPARE(prompts.calls[0].text, "code:404\n result:not found: /upload?type=flow&key=***&name="
                                        + md5Hex(kCompact) + "&number=1");
    QCOMPARE(
        prompts.calls[1].text,
        QStringLiteral("code:404\n result:not found: /cli?key=***&cmd=bgapi&arg=originate%20"
                       "%7Bpark_timeout%3D60000000%7Duser/1001%20cti_robot%3Aabc,park%20inline"));
}

namespace {
// A server that accepts every upload and names the flow by echoing the request path.
std::string acceptEchoingPath(const std::string &request)
{
    const size_t from = request.find(' ') + 1;
    return reply("200 OK", request.substr(from, request.find(' ', from) - from));
}
// A server whose 200 reply fills the client's 1023-byte area and goes on with the request path:
// the text kept ends inside the key.
std::string acceptCutInsideKey(const std::string &request)
{
    const size_t at = request.find("key=") + 4;
    return reply("200 OK", std::string(1023 - 6, 'n') + request.substr(at, 200));
}
} // namespace

void TestServerActions::echoedKeyIsNoFlowName_data()
{
    QTest::addColumn<bool>("cutInsideKey");
    QTest::addColumn<QString>("expectedText");
    QTest::newRow("whole-path-echoed")
        << false
        << "code:200\n result:/upload?type=flow&key=***&name=" + md5Hex(kCompact)
               + QStringLiteral("&number=1\n服务器的回复中含有访问密钥，不能用作流程名称。");
    QTest::newRow("cut-at-area-inside-key")
        << true
        << "code:-7\n result:" + QString(1023 - 6, 'n')
               + QStringLiteral("***\n服务器的回复过长（超过 1023 字节）。");
}

// A 200 reply holding the key (or where it was cut, the key's beginning) names no flow, and
// the message shows none of it.
void TestServerActions::echoedKeyIsNoFlowName()
{
    QFETCH(bool, cutInsideKey);
    QFETCH(QString, expectedText);
    ScriptedServer server;
    server.setResponder(cutInsideKey ? acceptCutInsideKey : acceptEchoingPath);
    TestDocument doc(kDoc);
    ScriptedPrompts prompts;
    QCOMPARE(uploadFlow("127.0.0.1:" + QString::number(server.port()), "S3cr3tK3y", "1"),
             QString());
    QCOMPARE(prompts.kinds(), QStringList{"information"});
    QCOMPARE(prompts.calls[0].text, expectedText);
    QVERIFY(!prompts.calls[0].text.contains("S3cr3t"));
}

void TestServerActions::loadKeyFromStore_data()
{
    QTest::addColumn<QString>("keyFile");
    QTest::addColumn<bool>("answer"); // to a question, when one is asked
    QTest::addColumn<QStringList>("expectedKinds");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<QString>("expectedKey");
    QTest::addColumn<bool>("damagedAfter");
    QTest::newRow("readable-key-asks-nothing")
        << "good" << false << QStringList() << QString() << "S3cr3t" << false;
    QTest::newRow("damaged-store-new-one-started")
        << "damaged" << true << QStringList{"question"} << kDamagedStore << QString() << false;
    QTest::newRow("damaged-store-left-as-it-is")
        << "damaged" << false << QStringList{"question"} << kDamagedStore << QString() << true;
    QTest::newRow("other-master-key-warns")
        << "other" << false << QStringList{"warning"}
        << QStringLiteral("保存的访问密钥无法解密（它可能属于其他用户或其他计算机），"
                          "请重新输入访问密钥。")
        << QString() << false;
    QTest::newRow("deleted-master-key-says-so")
        << "deleted" << false << QStringList{"warning"}
        << QStringLiteral("保存的访问密钥无法解密：加密它的主密钥已不存在（密钥存储文件或密钥环"
                          "中的条目已被删除），请重新输入访问密钥。")
        << QString() << false;
}

void TestServerActions::loadKeyFromStore()
{
    QFETCH(QString, keyFile);
    QFETCH(bool, answer);
    QFETCH(QStringList, expectedKinds);
    QFETCH(QString, expectedText);
    QFETCH(QString, expectedKey);
    QFETCH(bool, damagedAfter);
    QVERIFY(ServerSettings::setKey("S3cr3t"));
    setKeyFile(keyFile);
    ScriptedPrompts prompts;
    prompts.answers.enqueue(answer);
    QCOMPARE(loadAccessKey(), expectedKey);
    QCOMPARE(prompts.kinds(), expectedKinds);
    if (!expectedKinds.isEmpty()) {
        QCOMPARE(prompts.calls[0].text, expectedText);
        QCOMPARE(prompts.calls[0].caption, QString());
        QVERIFY(!prompts.calls[0].hasParent);
    }
    QCOMPARE(ServerSettings::keyStoreDamaged(), damagedAfter);
    const QString keyPath = QString::fromStdString(secretKeyFilePath());
    if (keyFile == "damaged") {
        // The damaged file is kept, beside the new store or where it was.
        QFile kept(damagedAfter ? keyPath : keyPath + ".damaged");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("0123456789"));
    }
    // With a new store a key typed next is remembered again.
    if (keyFile == "damaged" && answer) {
        QVERIFY(storeAccessKey("typed"));
        QCOMPARE(loadAccessKey(), QStringLiteral("typed"));
        QCOMPARE(prompts.kinds().size(), 1);
    }
}

// Once the stored key is loaded, no core file of the editor can hold it: the process is not
// dumpable and its core-file limits are 0, the hard one too, for the rest of the run.
void TestServerActions::loadedKeyTurnsCoreFilesOff()
{
    QVERIFY(ServerSettings::setKey("S3cr3t"));
    ScriptedPrompts prompts;
    QCOMPARE(loadAccessKey(), QStringLiteral("S3cr3t"));
    QCOMPARE(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    rlimit core{};
    QCOMPARE(getrlimit(RLIMIT_CORE, &core), 0);
    QCOMPARE(core.rlim_cur, rlim_t(0));
    QCOMPARE(core.rlim_max, rlim_t(0));
}

namespace {

constexpr unsigned char kMask = 0x5A;

// The n bytes at bytes with each byte masked, so that the pattern searched for is itself nowhere
// in memory.
std::vector<unsigned char> masked(const char *bytes, size_t n)
{
    std::vector<unsigned char> m;
    for (size_t i = 0; i < n; ++i)
        m.push_back(static_cast<unsigned char>(bytes[i]) ^ kMask);
    return m;
}

// How often the masked pattern occurs in this process's writable memory (heap, stacks, data,
// freed blocks included); -1 when that memory cannot be read.
int occurrencesInOwnMemory(const std::vector<unsigned char> &pattern)
{
    QFile maps("/proc/self/maps");
    const int mem = ::open("/proc/self/mem", O_RDONLY);
    if (!maps.open(QIODevice::ReadOnly) || mem < 0) {
        if (mem >= 0)
            ::close(mem);
        return -1;
    }
    const QList<QByteArray> lines = maps.readAll().split('\n');
    int count = 0;
    // Read a piece at a time, each overlapping the last by the pattern's length; mappings of a
    // gigabyte or more are a sanitizer's shadow memory, reserved rather than used.
    constexpr quint64 kPiece = 1 << 20;
    std::vector<unsigned char> area(kPiece + pattern.size());
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || !fields[1].startsWith("rw"))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        const quint64 from = range[0].toULongLong(nullptr, 16);
        const quint64 to = range[1].toULongLong(nullptr, 16);
        if (to - from >= (quint64(1) << 30))
            continue;
        for (quint64 at = from; at < to; at += kPiece) {
            const size_t want = static_cast<size_t>(std::min(to - at, kPiece + pattern.size()));
            const ssize_t got = pread(mem, area.data(), want, static_cast<off_t>(at));
            if (got <= 0)
                break;
            // A match starting in the overlap is counted with the next piece.
            const ssize_t starts = std::min<ssize_t>(got, static_cast<ssize_t>(kPiece));
            for (ssize_t i = 0; i < starts && i + static_cast<ssize_t>(pattern.size()) <= got;
                 ++i) {
                size_t j = 0;
                while (j < pattern.size()
                       && (area[static_cast<size_t>(i) + j] ^ kMask) == pattern[j])
                    ++j;
                count += j == pattern.size();
            }
        }
    }
    ::close(mem);
    return count;
}

// A loopback server for one request that keeps nothing of it: its bytes are wiped once read,
// then it answers status 200 with "flow-1".
class ForgetfulServer
{
public:
    ForgetfulServer()
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(m_listener, reinterpret_cast<sockaddr *>(&a), len);
        listen(m_listener, 1);
        getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~ForgetfulServer()
    {
        m_thread.join();
        ::close(m_listener);
    }
    unsigned short port() const { return m_port; }

private:
    void serve()
    {
        pollfd p{m_listener, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0)
            return;
        const int fd = accept(m_listener, nullptr, nullptr);
        char buf[16384];
        size_t have = 0;
        // The request's head and body end with the document, whose last byte is "}".
        while (have < sizeof buf) {
            pollfd q{fd, POLLIN, 0};
            if (poll(&q, 1, 5000) <= 0)
                break;
            const ssize_t n = recv(fd, buf + have, sizeof buf - have, 0);
            if (n <= 0)
                break;
            have += static_cast<size_t>(n);
            if (buf[have - 1] == '}')
                break;
        }
        explicit_bzero(buf, sizeof buf);
        const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nflow-1";
        send(fd, answer, sizeof answer - 1, MSG_NOSIGNAL);
        ::close(fd);
    }

    int m_listener = -1;
    unsigned short m_port = 0;
    std::thread m_thread;
};

} // namespace

// After a stored key has been loaded and an upload made with it, the editor's memory holds the
// key once: the loaded value it works from. The store's plain text, the escaped URL, the request
// head and the reply area are wiped.
void TestServerActions::keyCopiesAfterUpload()
{
    // Assembled at run time and masked, so the test leaves no copy of its own.
    static const char kMiddle[] = "0123456789-abcdefghij";
    const std::vector<unsigned char> middle = masked(kMiddle, sizeof kMiddle - 1);
    std::vector<unsigned char> middle16;
    for (unsigned char c : middle)
        middle16.insert(middle16.end(), {c, kMask});
    QString key;
    key.reserve(64); // one buffer throughout: no grown-out copy is left behind
    key += "K3yT0Count-";
    for (unsigned char c : middle)
        key += QLatin1Char(static_cast<char>(c ^ kMask));
    key += "-klmnopqrstuv";
    QVERIFY(ServerSettings::setKey(key));
    explicit_bzero(key.data(), static_cast<size_t>(key.size()) * sizeof(QChar));
    key.clear();
    ScriptedPrompts prompts;
    const QString loaded = loadAccessKey();
    QCOMPARE(loaded.size(), 11 + 21 + 13);
    TestDocument doc(kDoc);
    {
        ForgetfulServer server;
        QCOMPARE(uploadFlow("127.0.0.1:" + QString::number(server.port()), loaded, "1"),
                 QStringLiteral("flow-1"));
    }
    const int utf8 = occurrencesInOwnMemory(middle);
    const int utf16 = occurrencesInOwnMemory(middle16);
    if (utf8 < 0)
        QSKIP("this process's memory cannot be read here");
    QVERIFY2(utf8 == 0 && utf16 == 1,
             qPrintable(QString("%1 in UTF-8, %2 in UTF-16").arg(utf8).arg(utf16)));
}

void TestServerActions::storeKeyInDamagedStore_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("new-store-and-key-stored") << true;
    QTest::newRow("declined-nothing-stored") << false;
}

void TestServerActions::storeKeyInDamagedStore()
{
    QFETCH(bool, answer);
    QVERIFY(ServerSettings::setKey("S3cr3t"));
    const QString before =
        QSettings(ServerSettings::fileName(), QSettings::IniFormat).value("key").toString();
    setKeyFile("damaged");
    ScriptedPrompts prompts;
    prompts.answers.enqueue(answer);
    QCOMPARE(storeAccessKey("typed"), answer);
    QCOMPARE(prompts.kinds(), QStringList{"question"});
    QCOMPARE(prompts.calls[0].text, kDamagedOnStore);
    QCOMPARE(ServerSettings::keyStoreDamaged(), !answer);
    const QString after =
        QSettings(ServerSettings::fileName(), QSettings::IniFormat).value("key").toString();
    QVERIFY(after.startsWith("v1:"));
    QCOMPARE(after == before, !answer);
    if (answer)
        QCOMPARE(ServerSettings::key(), QStringLiteral("typed"));
}

// The desktop's keyring takes its time (its prompt for a new keyring's password stays open until
// the user answers) and then fails: the window keeps running meanwhile, the key goes to the key
// file, the user is told once, and the keyring is not asked again in this run.
void TestServerActions::keyringWaitKeepsEventLoopRunning()
{
    StallingBus bus(m_config.filePath("bus"), 600);
    QVERIFY(bus.listening());
    const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address());
    setSecretBackend(SecretBackend::Automatic);
    resetSecretServiceChoice();
    ScriptedPrompts prompts;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    bool busyMeanwhile = false;
    QTimer::singleShot(300, [&] { busyMeanwhile = serverRequestRunning(); });

    QElapsedTimer clock;
    clock.start();
    const bool stored = storeAccessKey("typed");
    const qint64 waited = clock.elapsed();
    const int ticksWhileWaiting = ticks;
    const QStringList firstKinds = prompts.kinds();
    const QString told = prompts.calls.isEmpty() ? QString() : prompts.calls[0].text;
    const int asked = bus.connections();

    // The next store and read go straight to the key file.
    prompts.clear();
    clock.restart();
    const bool again = storeAccessKey("again");
    const QString read = loadAccessKey();
    const qint64 second = clock.elapsed();
    const QStringList laterKinds = prompts.kinds();
    const int askedLater = bus.connections();

    setSecretBackend(SecretBackend::KeyFile);
    resetSecretServiceChoice();
    if (savedBus.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);

    QVERIFY(stored);
    QVERIFY2(waited >= 550, qPrintable(QString::number(waited)));
    // The event loop ran all along: the timer fired while the keyring was asked.
    QVERIFY2(ticksWhileWaiting >= 6, qPrintable(QString::number(ticksWhileWaiting)));
    // And the window starts no upload or second store meanwhile.
    QVERIFY(busyMeanwhile);
    QVERIFY(!serverRequestRunning());
    QCOMPARE(firstKinds, QStringList{"information"});
    QCOMPARE(told,
             QStringLiteral("系统密钥环不可用或已取消，访问密钥改为加密保存在本机的密钥文件中。"
                            "本次运行不再询问密钥环。"));
    QCOMPARE(asked, 1);
    QVERIFY(again);
    QCOMPARE(read, QStringLiteral("again"));
    QCOMPARE(laterKinds, QStringList());
    QCOMPARE(askedLater, asked);
    QVERIFY2(second < 500, qPrintable(QString::number(second)));
}

namespace {

// The busy box of a running request, when it is shown.
QProgressDialog *busyBox()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QProgressDialog *>(w);
        if (box && box->isVisible() && box->objectName() == QLatin1String("progressDialog_server"))
            return box;
    }
    return nullptr;
}

// Clicks the busy box's cancel button as soon as the box shows, as a user does who waits for it.
void cancelOnceBoxShows()
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll] {
        if (QProgressDialog *box = busyBox()) {
            poll->stop();
            poll->deleteLater();
            QTest::mouseClick(box->findChild<QPushButton *>(), Qt::LeftButton);
        }
    });
    poll->start(10);
}

// The cancel tests take the busy box as an event: it shows after a moment instead of a second
// (slowRequestKeepsEventLoopRunning keeps the real interval).
constexpr int kShortBoxDelayMs = 50;

} // namespace

void TestServerActions::slowRequestKeepsEventLoopRunning()
{
    // The real interval before the busy box, which the other tests shorten.
    QCOMPARE(cancelBoxDelayMs(), kCancelAfterMs);
    ScriptedServer server;
    server.setReply({{reply("200 OK", "slow-flow"), 1500}});
    ScriptedPrompts prompts;
    TestDocument doc(kDoc);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    bool boxEarly = true;
    bool boxLater = false;
    QString boxText;
    QTimer::singleShot(500, [&] { boxEarly = busyBox() != nullptr; });
    QTimer::singleShot(1250, [&] {
        if (QProgressDialog *box = busyBox()) {
            boxLater = box->isModal() && box->findChild<QPushButton *>() != nullptr;
            boxText = box->labelText();
        }
    });
    QElapsedTimer clock;
    clock.start();
    const QString name = uploadFlow("127.0.0.1:" + QString::number(server.port()), "k", "1");
    QVERIFY(clock.elapsed() >= 1400);
    // The event loop ran all along: the timer fired during the request.
    QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
    QVERIFY(!boxEarly);
    QVERIFY(boxLater);
    QCOMPARE(boxText, QStringLiteral("正在上传流程…"));
    QVERIFY(!busyBox());
    // The same request and the same result handling as ever.
    QCOMPARE(name, QStringLiteral("slow-flow"));
    QCOMPARE(prompts.kinds(), QStringList{"information"});
    QCOMPARE(prompts.calls[0].text, QStringLiteral("code:200\n result:slow-flow"));
    QCOMPARE(requestBody(server.lastRequest()), kCompact);
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestServerActions::cancelStopsWaiting()
{
    // A reply that never comes: without the cancel the call would wait for its time-out and warn.
    ScriptedServer server;
    server.setReply(std::vector<ScriptedServer::Block>{}, Ending::HoldOpen);
    ScriptedPrompts prompts;
    setCancelBoxDelayMs(kShortBoxDelayMs);
    const auto restore = qScopeGuard([] { setCancelBoxDelayMs(0); });
    cancelOnceBoxShows();
    QElapsedTimer clock;
    clock.start();
    testCall("1001", "abc", "127.0.0.1:" + QString::number(server.port()), "k");
    QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(prompts.kinds(), QStringList());
    QVERIFY(!busyBox());
    QVERIFY(!QGuiApplication::overrideCursor());

    // The next request runs as usual.
    ScriptedServer next;
    next.setReply(reply("200 OK", "-ERR NO_ROUTE"));
    testCall("1001", "abc", "127.0.0.1:" + QString::number(next.port()), "k");
    QCOMPARE(prompts.kinds(), QStringList{"warning"});
    QCOMPARE(prompts.calls[0].text, QStringLiteral("code:200\n result:-ERR NO_ROUTE"));
}

namespace {

// The entries of a folder of /proc/self: the process's threads or open descriptors.
int procEntries(const char *folder)
{
    return static_cast<int>(QDir(QString::fromLatin1("/proc/self/") + folder)
                                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                                .size());
}

// Runs a test call against server and clicks the busy box's cancel button once it shows.
void cancelledCall(const ScriptedServer &server)
{
    cancelOnceBoxShows();
    testCall("1001", "abc", "127.0.0.1:" + QString::number(server.port()), "k");
}

} // namespace

// A cancelled request gives up its connection and its thread: cancels do not pile them up.
void TestServerActions::cancelEndsThreadAndSocket()
{
    ScriptedServer server;
    server.setReply(std::vector<ScriptedServer::Block>{}, Ending::HoldOpen);
    ScriptedPrompts prompts;
    setCancelBoxDelayMs(kShortBoxDelayMs);
    const auto restore = qScopeGuard([] { setCancelBoxDelayMs(0); });
    cancelledCall(server); // the first busy box sets up what every later one shares
    QTest::qWait(100);
    const int threads = procEntries("task");
    const int descriptors = procEntries("fd");
    for (int i = 0; i < 10; ++i)
        cancelledCall(server);
    QCOMPARE(prompts.kinds(), QStringList());
    // None more than before; a thread an earlier test left to finish (a keyring call that is
    // detached while it waits) may end meanwhile.
    QVERIFY2(procEntries("task") <= threads,
             qPrintable(QString::number(procEntries("task")) + " > " + QString::number(threads)));
    QVERIFY2(procEntries("fd") <= descriptors,
             qPrintable(QString::number(procEntries("fd")) + " > " + QString::number(descriptors)));
}

// A server that trickles its reply is given up at the deadline of the whole exchange, though
// each piece comes well within the wait for it.
void TestServerActions::tricklingReplyMeetsDeadline()
{
    std::vector<ScriptedServer::Block> trickle;
    for (char c : reply("200 OK", "late-flow"))
        trickle.push_back({std::string(1, c), 20});
    ScriptedServer server;
    server.setReply(trickle, Ending::HoldOpen);
    TestDocument doc(kDoc);
    ScriptedPrompts prompts;
    qputenv("TALVANE_REPLY_DEADLINE_MS", "300");
    const QString name = uploadFlow("127.0.0.1:" + QString::number(server.port()), "k", "1");
    qunsetenv("TALVANE_REPLY_DEADLINE_MS");
    QCOMPARE(name, QString());
    QCOMPARE(prompts.kinds(), QStringList{"information"});
    QCOMPARE(prompts.calls[0].text, QStringLiteral("code:-9\n result:\n等待服务器回复超时。"));
}

void TestServerActions::secondRequestWhileOneRunsIsRefused()
{
    ScriptedServer server;
    server.setReply({{reply("200 OK", "+OK"), 400}});
    ScriptedPrompts prompts;
    bool running = false;
    QTimer::singleShot(100, [&] {
        running = serverRequestRunning();
        testCall("1002", "abc", "127.0.0.1:" + QString::number(server.port()), "k");
    });
    testCall("1001", "abc", "127.0.0.1:" + QString::number(server.port()), "k");
    QVERIFY(running);
    QVERIFY(!serverRequestRunning());
    QCOMPARE(prompts.kinds(), QStringList());
    QCOMPARE(server.requests().size(), size_t(1));
    QVERIFY(server.lastRequest().find("user/1001") != std::string::npos);
}

QTEST_MAIN(TestServerActions)
#include "tst_serveractions.moc"
