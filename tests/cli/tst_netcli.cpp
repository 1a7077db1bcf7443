// talvane-cli upload and call, run as a separate process against the scripted server.

#include "base/serversettings.h"
#include "clirun.h"
#include "model/json.h"
#include "productnames.h"
#include "scriptedserver.h"
#include "secret/secret.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Run = CliRun;

QByteArray requestLine(const std::string &request)
{
    return QByteArray::fromStdString(request.substr(0, request.find("\r\n")));
}

std::string reply(const std::string &status, const std::string &body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n"
           + body;
}

// A server that answers every request with a 404 naming the request path, key and all.
std::string echoPath(const std::string &request)
{
    const size_t from = request.find(' ') + 1;
    return reply("404 Not Found",
                 "not found: " + request.substr(from, request.find(' ', from) - from));
}

// How often needle occurs in the writable memory of process pid (its heap, stacks and data,
// freed blocks included); -1 when that memory cannot be read. Under the address sanitizer, a
// copy right after "TALVANE_KEY=" outside the stack is the runtime's own snapshot of the
// environment (read from /proc/self/environ at start, before the tool runs) and is not counted.
int occurrencesInMemory(qint64 pid, const QByteArray &needle)
{
    QFile maps(QString("/proc/%1/maps").arg(pid));
    const int mem = ::open(QString("/proc/%1/mem").arg(pid).toLatin1().constData(), O_RDONLY);
    if (!maps.open(QIODevice::ReadOnly) || mem < 0) {
        if (mem >= 0)
            ::close(mem);
        return -1;
    }
#if defined(__SANITIZE_ADDRESS__)
    const bool sanitized = true;
#else
    const bool sanitized = false;
#endif
    const QByteArray name = "TALVANE_KEY=";
    int count = 0;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || !fields[1].startsWith("rw"))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        const quint64 from = range[0].toULongLong(nullptr, 16);
        const quint64 to = range[1].toULongLong(nullptr, 16);
        // Mappings of a gigabyte or more are a sanitizer's shadow memory, reserved, not used.
        if (to - from >= (quint64(1) << 30))
            continue;
        QByteArray area(static_cast<int>(to - from), '\0');
        const ssize_t got =
            pread(mem, area.data(), static_cast<size_t>(area.size()), static_cast<off_t>(from));
        if (got <= 0)
            continue;
        area.truncate(static_cast<int>(got));
        const bool stack = line.endsWith("[stack]");
        for (int at = area.indexOf(needle); at >= 0; at = area.indexOf(needle, at + 1)) {
            const int start = area.lastIndexOf('\0', at) + 1;
            if (sanitized && !stack && area.mid(start).startsWith(name))
                continue;
            ++count;
        }
    }
    ::close(mem);
    return count;
}

QByteArray utf16(const QString &s)
{
    return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}

} // namespace

class TestNetCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void uploadSendsNormalisedDocument();
    void uploadFailureStatus();
    void uploadCutReplyFails();
    void tricklingReplyMeetsDeadline_data();
    void tricklingReplyMeetsDeadline();
    void uploadKeyFromSettingsStore();
    void unreadableDocument_data();
    void unreadableDocument();
    void usageErrors_data();
    void usageErrors();
    void callResults_data();
    void callResults();
    void callRefusesUnsafeFields();
    void echoedKeyIsHidden_data();
    void echoedKeyIsHidden();
    void acceptedEchoOfKeyIsHidden_data();
    void acceptedEchoOfKeyIsHidden();
    void keyCopiesWhileWaiting_data();
    void keyCopiesWhileWaiting();
    void storedKeyThatCannotBeRead_data();
    void storedKeyThatCannotBeRead();

private:
    Run cli(const QStringList &args, const QString &key = QString(), bool setKey = true,
            const QString &configHome = QString()) const;
    QString writeFile(const QByteArray &content);

    QTemporaryDir m_dir;
    int m_files = 0;
};

void TestNetCli::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFile::exists(TALVANE_CLI_PATH));
}

Run TestNetCli::cli(const QStringList &args, const QString &key, bool setKey,
                    const QString &configHome) const
{
    CliOptions options;
    QProcessEnvironment &env = options.environment;
    env = QProcessEnvironment::systemEnvironment();
    if (!configHome.isEmpty())
        env.insert("XDG_CONFIG_HOME", configHome);
    env.insert("TALVANE_SECRET_BACKEND", "file");
    if (setKey)
        env.insert("TALVANE_KEY", key);
    else
        env.remove("TALVANE_KEY");
    options.timeoutMs = 10000;
    return runProgram(options, args);
}

QString TestNetCli::writeFile(const QByteArray &content)
{
    const QString path = m_dir.filePath(QString("doc%1.json").arg(++m_files));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return path;
}

void TestNetCli::uploadSendsNormalisedDocument()
{
    ScriptedServer server;
    server.setReply(reply("200 OK", "flow-42"));
    const QString file = writeFile("{\n    \"flow\": {\"Start\": {\"action\": \"start\"}}\n}");
    const Run r = cli(
        {"upload", "--addr", "127.0.0.1:" + QString::number(server.port()), "--number", "7", file},
        "k&1");
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QByteArray("flow-42\n"));
    QVERIFY(r.err.contains("code:200\n result:flow-42"));
    const std::string req = server.lastRequest();
    const QByteArray body = QByteArray::fromStdString(req.substr(req.find("\r\n\r\n") + 4));
    // The body is the compact document after the load-time updates, as the editor sends it.
    JsonValue *sent = jv_parse_n(body.constData(), static_cast<uint64_t>(body.size()));
    QVERIFY(sent);
    QCOMPARE(jo_get_number(jv_object(sent), "version"), 3.0);
    QCOMPARE(jo_get_boolean(jv_object(sent), "lock"), 0);
    QCOMPARE(QByteArray(jo_path_get_string(jv_object(sent), "flow.Start.action")),
             QByteArray("start"));
    jv_free(sent);
    QVERIFY(!body.contains('\n'));
    QCOMPARE(requestLine(req), "POST /upload?type=flow&key=k%261&name="
                                   + QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex()
                                   + "&number=7 HTTP/1.1");
}

void TestNetCli::uploadFailureStatus()
{
    ScriptedServer server;
    server.setReply(reply("403 Forbidden", "bad key"));
    const Run r =
        cli({"upload", "--addr", "127.0.0.1:" + QString::number(server.port()), writeFile("{}")},
            "K3y");
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QByteArray());
    QVERIFY(r.err.contains("code:403\n result:bad key"));
}

// A reply shorter than it announced, or a chunked body without its last chunk, names no flow.
void TestNetCli::uploadCutReplyFails()
{
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (const std::string &cut :
         {std::string("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nflow_par"),
          chunked + "FFFFFFFFFFFFFFFF\r\nabc"}) {
        ScriptedServer server;
        server.setReply(cut);
        const Run r = cli(
            {"upload", "--addr", "127.0.0.1:" + QString::number(server.port()), writeFile("{}")},
            "K3y");
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QByteArray());
        QVERIFY2(r.err.startsWith("code:-12\n"), r.err.constData());
        QVERIFY2(r.err.contains("\xe4\xb8\x8d\xe5\xae\x8c\xe6\x95\xb4"), r.err.constData());
    }
}

void TestNetCli::tricklingReplyMeetsDeadline_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("upload") << "upload";
    QTest::newRow("call") << "call";
}

// A reply that comes a byte at a time passes every single wait; the deadline of the whole
// exchange (shortened here through the environment) ends it as a time-out.
void TestNetCli::tricklingReplyMeetsDeadline()
{
    QFETCH(QString, command);
    std::vector<ScriptedServer::Block> trickle;
    for (char c : reply("200 OK", "+OK late-flow"))
        trickle.push_back({std::string(1, c), 20});
    ScriptedServer server;
    server.setReply(trickle, ScriptedServer::Ending::HoldOpen);
    const QString address = "127.0.0.1:" + QString::number(server.port());
    const QStringList args =
        command == "upload" ? QStringList{"upload", "--addr", address, writeFile("{}")}
                            : QStringList{"call", "--addr", address, "--exten", "1", "--flow", "f"};
    qputenv("TALVANE_REPLY_DEADLINE_MS", "300");
    const Run r = cli(args, "k");
    qunsetenv("TALVANE_REPLY_DEADLINE_MS");
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QByteArray());
    QVERIFY2(r.err.startsWith("code:-9\n"), r.err.constData());
}

void TestNetCli::uploadKeyFromSettingsStore()
{
    setSecretBackend(SecretBackend::KeyFile);
    QVERIFY(ServerSettings::setKey("stored#key"));
    ScriptedServer server;
    server.setReply(reply("200 OK", "f"));
    const Run r =
        cli({"upload", "--addr", "127.0.0.1:" + QString::number(server.port()), writeFile("{}")},
            QString(), false);
    QCOMPARE(r.exitCode, 0);
    QVERIFY(
        requestLine(server.lastRequest()).startsWith("POST /upload?type=flow&key=stored%23key&"));
    // An empty TALVANE_KEY is still the environment's choice over the store.
    const Run r2 =
        cli({"upload", "--addr", "127.0.0.1:" + QString::number(server.port()), writeFile("{}")},
            QString(), true);
    QCOMPARE(r2.exitCode, 0);
    QVERIFY(requestLine(server.lastRequest()).startsWith("POST /upload?type=flow&key=&"));
}

void TestNetCli::unreadableDocument_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("message"); // the same texts as the format command's
    QTest::newRow("missing-file") << QByteArray() << false << QByteArray("cannot read");
    QTest::newRow("not-json") << QByteArray("{not json") << true << QByteArray("not valid JSON");
    QTest::newRow("json-array") << QByteArray("[1,2]") << true << QByteArray("not a JSON object");
}

void TestNetCli::unreadableDocument()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(QByteArray, message);
    ScriptedServer server;
    const QString file = exists ? writeFile(content) : m_dir.filePath("absent.json");
    const Run r =
        cli({"upload", "--addr", "127.0.0.1:" + QString::number(server.port()), file}, "k");
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(message), r.err.constData());
    QVERIFY(server.requests().empty());
}

void TestNetCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("upload-without-file") << QStringList{"upload", "--addr", "h"};
    QTest::newRow("upload-without-addr") << QStringList{"upload", "f.json"};
    QTest::newRow("upload-key-on-command-line")
        << QStringList{"upload", "--addr", "h", "--key", "k", "f.json"};
    QTest::newRow("upload-two-files") << QStringList{"upload", "--addr", "h", "a", "b"};
    QTest::newRow("upload-option-without-value") << QStringList{"upload", "f.json", "--addr"};
    QTest::newRow("upload-empty-addr") << QStringList{"upload", "--addr", "", "f.json"};
    QTest::newRow("call-without-flow") << QStringList{"call", "--addr", "h", "--exten", "1"};
    QTest::newRow("call-without-exten") << QStringList{"call", "--addr", "h", "--flow", "f"};
    QTest::newRow("call-key-on-command-line")
        << QStringList{"call", "--addr", "h", "--exten", "1", "--flow", "f", "--key", "k"};
    QTest::newRow("call-option-without-value")
        << QStringList{"call", "--addr", "h", "--exten", "1", "--flow"};
    QTest::newRow("call-stray-argument")
        << QStringList{"call", "--addr", "h", "--exten", "1", "--flow", "f", "x"};
}

void TestNetCli::usageErrors()
{
    QFETCH(QStringList, args);
    const Run r = cli(args, "k");
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains("usage"));
}

void TestNetCli::callResults_data()
{
    QTest::addColumn<QByteArray>("replyBytes");
    QTest::addColumn<int>("expectedExit");
    QTest::newRow("ok") << QByteArray::fromStdString(reply("200 OK", "+OK Job-UUID: 9")) << 0;
    QTest::newRow("error") << QByteArray::fromStdString(reply("200 OK", "-ERR no")) << 1;
}

void TestNetCli::callResults()
{
    QFETCH(QByteArray, replyBytes);
    QFETCH(int, expectedExit);
    ScriptedServer server;
    server.setReply(replyBytes.toStdString());
    const Run r = cli({"call", "--addr", "127.0.0.1:" + QString::number(server.port()), "--exten",
                       "1001", "--flow", QString::fromUtf8("\xe6\xb5\x81")},
                      "k");
    QCOMPARE(r.exitCode, expectedExit);
    QVERIFY(r.err.contains("code:200\n result:"));
    QCOMPARE(requestLine(server.lastRequest()),
             QByteArray("GET /cli?key=k&cmd=bgapi&arg=originate%20%7Bpark_timeout%3D60000000%7D"
                        "user/1001%20cti_robot%3A%E6%B5%81,park%20inline HTTP/1.1"));
}

void TestNetCli::callRefusesUnsafeFields()
{
    ScriptedServer server;
    server.setReply(reply("200 OK", "+OK"));
    const Run r = cli({"call", "--addr", "127.0.0.1:" + QString::number(server.port()), "--exten",
                       "1001", "--flow", "f,park inline"},
                      "k");
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.contains("呼叫请求未发送"));
    QVERIFY(server.requests().empty());
}

void TestNetCli::echoedKeyIsHidden_data()
{
    QTest::addColumn<QStringList>("args"); // after --addr
    QTest::addColumn<QByteArray>("path");  // the echoed path, key hidden
    QTest::newRow("upload") << QStringList{"--number", "7"}
                            << QByteArray("/upload?type=flow&key=***&name=");
    QTest::newRow("call") << QStringList{"--exten", "1001", "--flow", "f"}
                          << QByteArray("/cli?key=***&cmd=bgapi&arg=originate");
}

void TestNetCli::echoedKeyIsHidden()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, path);
    const QString key = "S3cr3t p@ss";
    const QByteArray sentKey = "S3cr3t%20p%40ss";
    ScriptedServer server;
    server.setResponder(echoPath);
    const bool upload = args.first() == "--number";
    QStringList all{upload ? "upload" : "call", "--addr",
                    "127.0.0.1:" + QString::number(server.port())};
    all += args;
    if (upload)
        all << writeFile("{}");
    const Run r = cli(all, key);
    QCOMPARE(r.exitCode, 1);
    QVERIFY(requestLine(server.lastRequest()).contains("key=" + sentKey + "&"));
    QVERIFY2(r.err.startsWith("code:404\n result:not found: " + path), r.err.constData());
    QVERIFY(!r.err.contains(key.toUtf8()));
    QVERIFY(!r.err.contains(sentKey));
    QVERIFY(!r.err.contains("S3cr3t"));
    QCOMPARE(r.out, QByteArray());
}

void TestNetCli::acceptedEchoOfKeyIsHidden_data()
{
    QTest::addColumn<int>("pad"); // bytes before the echoed path in the reply
    QTest::addColumn<QByteArray>("expectedError");
    QTest::newRow("whole-path") << 0 << QByteArray("code:200\n result:/upload?type=flow&key=***&");
    // The 1023-byte reply area ends six bytes into the key.
    QTest::newRow("cut-inside-key")
        << int(1023 - 23 - 6) << QByteArray("/upload?type=flow&key=***\n");
}

// A server that accepts the upload and echoes the request, key and all: the key reaches neither
// standard output nor standard error, whole or cut, and is not taken as the flow's name.
void TestNetCli::acceptedEchoOfKeyIsHidden()
{
    QFETCH(int, pad);
    QFETCH(QByteArray, expectedError);
    ScriptedServer server;
    server.setResponder([pad](const std::string &request) {
        const size_t from = request.find(' ') + 1;
        return reply("200 OK", std::string(static_cast<size_t>(pad), 'n')
                                   + request.substr(from, request.find(' ', from) - from));
    });
    const Run r =
        cli({"upload", "--addr", "127.0.0.1:" + QString::number(server.port()), writeFile("{}")},
            "S3cr3tK3y");
    QVERIFY(requestLine(server.lastRequest()).contains("key=S3cr3tK3y&"));
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QByteArray());
    QVERIFY2(r.err.contains(expectedError), r.err.constData());
    QVERIFY2(!r.err.contains("S3cr3t"), r.err.constData());
}

void TestNetCli::keyCopiesWhileWaiting_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("stored"); // the key from the settings store, else from TALVANE_KEY
    QTest::newRow("upload-key-from-environment") << "upload" << false;
    QTest::newRow("upload-key-from-store") << "upload" << true;
    QTest::newRow("call-key-from-environment") << "call" << false;
}

// While the tool waits for the server, its memory holds the access key once: the one copy it
// works from. The copies made on the way (the store's plain text, the escaped URL, the request
// head, the environment's value) are wiped, and core dumps are off.
void TestNetCli::keyCopiesWhileWaiting()
{
    QFETCH(QString, command);
    QFETCH(bool, stored);
    // Long enough that a copy whose first bytes the allocator reused still shows its middle.
    const QString key = "K3yT0Count-0123456789-abcdefghijklmnopqrstuv";
    const QString middle = key.mid(12, 16);
    QTemporaryDir config;
    QVERIFY(config.isValid());
    if (stored) {
        const QString stem = config.filePath(productText().settingsStem);
        setSecretBackend(SecretBackend::KeyFile);
        setSecretKeyFilePath(QFile::encodeName(stem + ".masterkey").toStdString());
        const std::string sealed = protectSecret(key.toStdString());
        setSecretKeyFilePath(std::string());
        QVERIFY(!sealed.empty());
        QSettings(stem + ".ini", QSettings::IniFormat)
            .setValue("key", QString::fromStdString(sealed));
    }
    ScriptedServer server;
    server.setReply(std::vector<ScriptedServer::Block>{}, ScriptedServer::Ending::HoldOpen);
    const QString address = "127.0.0.1:" + QString::number(server.port());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("TALVANE_SECRET_BACKEND", "file");
    if (stored)
        env.remove("TALVANE_KEY");
    else
        env.insert("TALVANE_KEY", key);
    p.setProcessEnvironment(env);
    p.start(TALVANE_CLI_PATH,
            command == "upload"
                ? QStringList{"upload", "--addr", address, writeFile("{}")}
                : QStringList{"call", "--addr", address, "--exten", "1", "--flow", "f"});
    QVERIFY(p.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!server.requests().empty(), 4000);
    QVERIFY(server.lastRequest().find(key.toStdString()) != std::string::npos);
    QFile limits(QString("/proc/%1/limits").arg(p.processId()));
    QVERIFY(limits.open(QIODevice::ReadOnly));
    const QByteArray limitText = limits.readAll();
    // The tool waits five seconds for the reply; the wiping follows the send within that.
    int utf8 = -1, wide = -1;
    for (int tries = 0; tries < 20; ++tries) {
        QTest::qWait(100);
        utf8 = occurrencesInMemory(p.processId(), middle.toUtf8());
        wide = occurrencesInMemory(p.processId(), utf16(middle));
        if (utf8 < 0 || utf8 + wide == 1)
            break;
    }
    p.kill();
    p.waitForFinished();
    // Both limits, so nothing in the process can turn core files back on.
    const int at = limitText.indexOf("Max core file size");
    QVERIFY(at >= 0);
    const QList<QByteArray> core =
        limitText.mid(at, limitText.indexOf('\n', at) - at).simplified().split(' ');
    QCOMPARE(core.value(4), QByteArray("0"));
    QCOMPARE(core.value(5), QByteArray("0"));
    if (utf8 < 0)
        QSKIP("the tool's memory cannot be read here");
    QVERIFY2(utf8 + wide == 1,
             qPrintable(QString("%1 in UTF-8, %2 in UTF-16").arg(utf8).arg(wide)));
}

void TestNetCli::storedKeyThatCannotBeRead_data()
{
    QTest::addColumn<QString>("keyFile"); // what the master-key file holds at the run
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("expectedExit");
    QTest::addColumn<QByteArray>("expectedError");
    QTest::newRow("readable-upload") << "good"
                                     << "upload" << 0 << QByteArray("code:200");
    QTest::newRow("damaged-upload") << "damaged"
                                    << "upload" << 1 << QByteArray("is damaged");
    QTest::newRow("damaged-call") << "damaged"
                                  << "call" << 1 << QByteArray("is damaged");
    QTest::newRow("other-master-key")
        << "other"
        << "upload" << 1 << QByteArray("cannot be opened (it was stored by another user");
    QTest::newRow("deleted-master-key")
        << "deleted"
        << "upload" << 1 << QByteArray("the master key it was protected under is gone");
}

// A settings folder of its own, with an access key stored by the editor's rules and then the
// master-key file damaged or replaced as a row says.
void TestNetCli::storedKeyThatCannotBeRead()
{
    QFETCH(QString, keyFile);
    QFETCH(QString, command);
    QFETCH(int, expectedExit);
    QFETCH(QByteArray, expectedError);
    QTemporaryDir config;
    QVERIFY(config.isValid());
    const QString stem = config.filePath(productText().settingsStem);
    setSecretBackend(SecretBackend::KeyFile);
    setSecretKeyFilePath(QFile::encodeName(stem + ".masterkey").toStdString());
    const std::string sealed = protectSecret("S3cr3t");
    setSecretKeyFilePath(std::string());
    QVERIFY(!sealed.empty());
    QSettings(stem + ".ini", QSettings::IniFormat).setValue("key", QString::fromStdString(sealed));
    if (keyFile == "deleted") {
        QVERIFY(QFile::remove(stem + ".masterkey"));
    } else if (keyFile != "good") {
        QFile f(stem + ".masterkey");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(keyFile == "damaged" ? QByteArray("0123456789") : QByteArray(32, 'o'));
    }

    ScriptedServer server;
    server.setReply(reply("200 OK", "+OK f"));
    const QString address = "127.0.0.1:" + QString::number(server.port());
    const QStringList args =
        command == "upload" ? QStringList{"upload", "--addr", address, writeFile("{}")}
                            : QStringList{"call", "--addr", address, "--exten", "1", "--flow", "f"};
    const Run r = cli(args, QString(), false, config.path());
    QCOMPARE(r.exitCode, expectedExit);
    QVERIFY2(r.err.contains(expectedError), r.err.constData());
    if (expectedExit == 0) {
        QVERIFY(requestLine(server.lastRequest()).contains("key=S3cr3t&"));
        return;
    }
    // Nothing is sent with a key known to be wrong, and the way out is named.
    QVERIFY(server.requests().empty());
    QVERIFY(r.err.contains("TALVANE_KEY"));
    if (keyFile == "damaged" || keyFile == "deleted")
        QVERIFY(r.err.contains(QFile::encodeName(stem + ".masterkey")));
    // Nothing is created in place of a deleted file before a key is stored again.
    if (keyFile == "deleted") {
        QVERIFY(!QFile::exists(stem + ".masterkey"));
        return;
    }
    // The damaged file is left for the editor to set aside when the user agrees.
    QFile kept(stem + ".masterkey");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.size(), keyFile == "damaged" ? 10 : 32);
}

QTEST_GUILESS_MAIN(TestNetCli)
#include "tst_netcli.moc"
