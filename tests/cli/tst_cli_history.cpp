// talvane-cli upload --profile, history and rollback, run as separate processes against the
// loopback server: what is recorded, in what order it is listed, what a record differs in from a
// script, and that a rollback sends a record's exact bytes again.

#include "base/digest.h"
#include "base/serverprofiles.h"
#include "base/serversettings.h"
#include "scriptedserver.h"
#include "secret/secret.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What one finished process left behind. args is kept beside the output so that
// keyAppearsNowhere() can search the command line too. exitCode stays -1 when the process did not
// finish in time or did not exit normally, and no test expects -1, so both cases fail the
// comparison.
struct Run
{
    int exitCode = -1;
    QByteArray out, err;
    QStringList args;
};

// Content-Length is the body's size in bytes, so multi-byte UTF-8 text is counted correctly:
// reply("200 OK", "f1") announces a length of 2.
std::string reply(const std::string &status, const std::string &body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n"
           + body;
}

// A server that accepts every upload and names the flow after the digest it was given.
std::string acceptNamingByDigest(const std::string &request)
{
    // The 6 skips the text "&name=" itself. Because the marker starts with '&', the request must
    // carry the name after some other query parameter.
    const size_t at = request.find("&name=") + 6;
    // Eight characters of the digest are enough to tell the two uploads apart, and
    // uploadsAreRecordedAndRolledBack() rebuilds the same string to check the flow name column.
    return reply("200 OK", "flow-" + request.substr(at, 8));
}

// The headers end at the first blank line, and the 4 skips its two CRLF pairs. Later blank lines
// belong to the body and are kept, which matters because the result is compared byte for byte and
// hashed.
QByteArray bodyOf(const std::string &request)
{
    return QByteArray::fromStdString(request.substr(request.find("\r\n\r\n") + 4));
}

// The name parameter of an upload request line.
QByteArray nameOf(const std::string &request)
{
    // The value runs up to the next '&', so another parameter has to follow the name in the
    // request line.
    const size_t at = request.find("&name=") + 6;
    return QByteArray::fromStdString(request.substr(at, request.find('&', at) - at));
}

// F1's argument is the one text that a test edits between uploads. The raw string keeps its line
// break and spacing, so a tool that reformatted the JSON before recording or sending it would
// change these bytes.
const QByteArray kScript = R"({"flow": {"Start": {"action": "start", "position": "0,0",
    "subflow": {"F1": {}}}, "F1": {"action": "play", "argument": "你好", "position": "0,100"}}})";

// The '&' would end the query parameter if sent raw, so the request has to carry it as %26. The
// key therefore has two spellings, and keyAppearsNowhere() searches for both.
const char kKey[] = "Pr0d&Key";

} // namespace

// Each test drives the tool through cli() and checks three things against one another: what the
// process printed, what the loopback server received, and what was stored. Records live in a
// folder made anew for every test, while profiles, addresses and keys are also read or written in
// this process through ServerProfiles and ServerSettings, which must see the same store as the
// child.
class TestCliHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void uploadsAreRecordedAndRolledBack();
    void refusedUploadRecordsNothing_data();
    void refusedUploadRecordsNothing();
    void profileAddressAndStoredKey();
    void profileWithoutAddress();
    void listingAcrossProfiles();
    void keyAppearsNowhere();
    void usageErrors_data();
    void usageErrors();

private:
    Run cli(const QStringList &args, bool withKey = true) const;
    QString writeFile(const QString &name, const QByteArray &content) const;
    QString address(const ScriptedServer &server) const
    {
        return "127.0.0.1:" + QString::number(server.port());
    }
    // Every file below the data folder, as bytes.
    QByteArray everythingRecorded() const;

    // Replaced by init() before each test and each data row. Assigning the new folder destroys the
    // old QTemporaryDir, which deletes its folder with the scripts and records in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCliHistory::initTestCase()
{
    QVERIFY(QFile::exists(TALVANE_CLI_PATH));
    // init() deletes the settings file, so the run refuses to start unless its environment names a
    // configuration folder.
    QVERIFY(!qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"));
    // The children get the matching choice through TALVANE_SECRET_BACKEND in cli(). The two must
    // agree, or a key stored here would not be found by the process in
    // profileAddressAndStoredKey().
    setSecretBackend(SecretBackend::KeyFile);
}

void TestCliHistory::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // This file lies outside m_dir and so outlives it. An address left by an earlier test would
    // break the check that the default address is still empty.
    QFile::remove(ServerSettings::fileName());
}

// Runs the tool to its end and collects its result. The environment is the test's own with a few
// changes, so the child inherits the same XDG_CONFIG_HOME, while its data folder lies inside m_dir
// and starts out absent.
Run TestCliHistory::cli(const QStringList &args, bool withKey) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", m_dir->filePath("data"));
    env.insert("TALVANE_SECRET_BACKEND", "file");
    // Removing the variable is needed as well as not setting it: one inherited from the shell that
    // runs the tests could stand in for the stored key.
    if (withKey)
        env.insert("TALVANE_KEY", kKey);
    else
        env.remove("TALVANE_KEY");
    p.setProcessEnvironment(env);
    p.start(TALVANE_CLI_PATH, args);
    Run r;
    r.args = args;
    // The limit is 10 seconds. A process that fails to start also ends here, and the caller gets
    // exitCode -1 with empty output.
    if (!p.waitForFinished(10000))
        return r;
    // After a crash exitCode() has no meaning, so it is replaced by -1 and cannot pass for a real
    // status.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// An existing file of the same name is replaced, which is how the edited script takes the place of
// the first one. The path is returned even if the file could not be opened.
QString TestCliHistory::writeFile(const QString &name, const QByteArray &content) const
{
    const QString path = m_dir->filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
    return path;
}

QByteArray TestCliHistory::everythingRecorded() const
{
    QByteArray all;
    // Hidden files and subfolders are included, so a key written to a dot file deep in the data
    // folder would be found too.
    QDirIterator it(m_dir->filePath("data"), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

void TestCliHistory::uploadsAreRecordedAndRolledBack()
{
    ScriptedServer server;
    server.setResponder(acceptNamingByDigest);
    const QString file = writeFile("a.json", kScript);
    const QString profile = QStringLiteral("测试");

    // This is the one upload given --number, so a 9 in a later request can come from nowhere but
    // this record.
    Run r = cli({"upload", "--profile", profile, "--addr", address(server), "--number", "9", file});
    QCOMPARE(r.exitCode, 0);
    const std::string first = server.lastRequest();
    // The edit between the two uploads: one node's text.
    QByteArray edited = kScript;
    // Both words take six bytes in UTF-8, so the script keeps its length and differs in content
    // alone.
    edited.replace("你好", "再见");
    writeFile("a.json", edited);
    // No --addr this time: the run succeeds only if the first upload stored the address with the
    // profile.
    r = cli({"upload", "--profile", profile, file});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(server.requests().size(), size_t(2));
    const std::string second = server.lastRequest();
    QVERIFY(bodyOf(first) != bodyOf(second));
    // The stored address was used for the second.
    QVERIFY(QByteArray::fromStdString(second).contains("\r\nHost: 127.0.0.1:"));

    // Newest first, one line per record and nothing else.
    r = cli({"history", "--profile", profile});
    QCOMPARE(r.exitCode, 0);
    // Two records, each ended by a line feed, split into three parts, the last one empty.
    const QList<QByteArray> lines = r.out.split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.last().isEmpty());
    // The tab-separated columns are time, profile, record number, flow name, digest and script
    // path, at indexes 0 to 5.
    const QList<QByteArray> newest = lines[0].split('\t');
    const QList<QByteArray> oldest = lines[1].split('\t');
    QCOMPARE(newest.size(), 6);
    QCOMPARE(newest[1], profile.toUtf8());
    QCOMPARE(newest[2], QByteArray("2"));
    QCOMPARE(oldest[2], QByteArray("1"));
    // The digest is the name the server saw, and it is the digest of the bytes it got.
    QCOMPARE(oldest[4], nameOf(first));
    QCOMPARE(oldest[4], md5Hex(bodyOf(first)));
    QCOMPARE(newest[4], nameOf(second));
    QCOMPARE(newest[3], "flow-" + nameOf(second).left(8));
    QCOMPARE(QString::fromUtf8(newest[5]), file);
    QVERIFY(QDateTime::fromString(QString::fromLatin1(newest[0]), Qt::ISODate).isValid());

    // The change between the two records, from record 1 to the file as it is now.
    r = cli({"history", "--profile", profile, "--diff", "1", file});
    // As with diff, 1 means that differences were found, and 0 with no output means that there are
    // none.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.out.contains("~ node F1"), r.out.constData());
    QVERIFY(r.out.contains("你好"));
    QVERIFY(r.out.contains("再见"));
    r = cli({"history", "--profile", profile, "--diff", "2", file});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QByteArray());

    // Record 1 again: its exact bytes, its number field, and a third record saying so.
    r = cli({"rollback", "--profile", profile, "1"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(server.requests().size(), size_t(3));
    const std::string third = server.lastRequest();
    QCOMPARE(bodyOf(third), bodyOf(first));
    QCOMPARE(nameOf(third), md5Hex(bodyOf(first)));
    QVERIFY(QByteArray::fromStdString(third).contains("&number=9 HTTP/1.1"));
    r = cli({"history", "--profile", profile, "--json"});
    QCOMPARE(r.exitCode, 0);
    const QJsonArray list = QJsonDocument::fromJson(r.out).array();
    QCOMPARE(list.size(), 3);
    // Newest first again, so record 3 is at index 0 and record 1 at index 2. The rollback is a
    // record of its own, linked to its source by restored_from, which the plain upload at index 1
    // lacks.
    QCOMPARE(list[0].toObject().value("record").toInt(), 3);
    QCOMPARE(list[0].toObject().value("restored_from").toInt(), 1);
    QCOMPARE(list[0].toObject().value("digest").toString().toLatin1(), nameOf(first));
    QCOMPARE(list[2].toObject().value("record").toInt(), 1);
    QVERIFY(!list[1].toObject().contains("restored_from"));
    // The rolled-back version differs from the file as record 1 did.
    r = cli({"history", "--profile", profile, "--diff", "3", file});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.out.contains("~ node F1"));
}

void TestCliHistory::refusedUploadRecordsNothing_data()
{
    QTest::addColumn<QByteArray>("answer"); // empty: nothing listens
    QTest::newRow("forbidden") << QByteArray("403 Forbidden");
    QTest::newRow("server-error") << QByteArray("500 Internal Server Error");
    // HTTP counts 201 as a success, yet the tool takes it as a refusal and exits with 1.
    QTest::newRow("created-is-not-200") << QByteArray("201 Created");
    QTest::newRow("no-server") << QByteArray();
}

void TestCliHistory::refusedUploadRecordsNothing()
{
    QFETCH(QByteArray, answer);
    ScriptedServer accepting;
    accepting.setReply(reply("200 OK", "f1"));
    const QString file = writeFile("a.json", kScript);
    // This accepted upload makes record 1, which gives the rollback below something to send and
    // the final listing its single line.
    QCOMPARE(cli({"upload", "--profile", "p", "--addr", address(accepting), file}).exitCode, 0);

    QString refusing;
    ScriptedServer server;
    if (answer.isEmpty()) {
        // A port that was just listened on and is closed now.
        auto closed = std::make_unique<ScriptedServer>();
        // The listener is destroyed at the end of this branch, while its address stays in
        // refusing.
        refusing = address(*closed);
    } else {
        server.setReply(reply(answer.toStdString(), "no"));
        refusing = address(server);
    }
    QCOMPARE(cli({"upload", "--profile", "p", "--addr", refusing, file}).exitCode, 1);
    // The rollback names no address. The accepting server would have answered 200, so exit code 1
    // shows that the refused upload still replaced the profile's address.
    QCOMPARE(cli({"rollback", "--profile", "p", "1"}).exitCode, 1);
    const Run r = cli({"history", "--profile", "p"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.count('\n'), 1);
    QVERIFY(r.out.contains("\tp\t1\tf1\t"));
}

void TestCliHistory::profileAddressAndStoredKey()
{
    // The key the editor stored for the profile, no TALVANE_KEY.
    QVERIFY(ServerProfiles::setKey(QStringLiteral("生产"), "stored#prod"));
    QVERIFY(ServerSettings::setKey("default-key"));
    ScriptedServer server;
    server.setReply(reply("200 OK", "f"));
    const QString file = writeFile("a.json", kScript);
    Run r = cli({"upload", "--profile", QStringLiteral("生产"), "--addr", address(server), file},
                false);
    QCOMPARE(r.exitCode, 0);
    // A raw '#' would start the URL's fragment, so it has to travel as %23. The closing '&' pins
    // the end of the value, so extra characters after the key would fail the check.
    QVERIFY(server.lastRequest().find("key=stored%23prod&") != std::string::npos);
    // The address is kept for the editor's profile.
    QCOMPARE(ServerProfiles::profile(QStringLiteral("生产")).address, address(server));
    QVERIFY(ServerSettings::address().isEmpty());
    // The default profile is the single stored address and key.
    r = cli({"upload", "--profile", QStringLiteral("默认"), "--addr", address(server), file},
            false);
    QCOMPARE(r.exitCode, 0);
    QVERIFY(server.lastRequest().find("key=default-key&") != std::string::npos);
    QCOMPARE(ServerSettings::address(), address(server));
}

void TestCliHistory::profileWithoutAddress()
{
    ScriptedServer server;
    const QString file = writeFile("a.json", kScript);
    Run r = cli({"upload", "--profile", "new", file});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.contains("--addr"));
    // A failed upload must not leave a half-made profile behind.
    QVERIFY(!ServerProfiles::exists("new"));
    r = cli({"rollback", "--profile", "new", "1"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(server.requests().empty());
    r = cli({"history", "--profile", "new", "--diff", "1", file});
    // Exit code 1 already means "differs" for --diff, so a record that does not exist is reported
    // with 2.
    QCOMPARE(r.exitCode, 2);
}

void TestCliHistory::listingAcrossProfiles()
{
    ScriptedServer server;
    server.setReply(reply("200 OK", "f"));
    const QString file = writeFile("a.json", kScript);
    // Each run takes milliseconds, the order the records keep.
    for (const char *p : {"a", "b", "a"})
        QCOMPARE(cli({"upload", "--profile", p, "--addr", address(server), file}).exitCode, 0);
    // Without --profile the records of both profiles are merged by time. Numbers count per
    // profile: the uploads a, b, a become a 1, b 1, a 2 and are listed in reverse.
    const Run r = cli({"history"});
    QCOMPARE(r.exitCode, 0);
    QList<QByteArray> lines = r.out.split('\n');
    lines.removeLast();
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].contains("\ta\t2\t"));
    QVERIFY(lines[1].contains("\tb\t1\t"));
    QVERIFY(lines[2].contains("\ta\t1\t"));
}

void TestCliHistory::keyAppearsNowhere()
{
    // A server that puts the whole request line, key and all, into the flow's name.
    ScriptedServer server;
    server.setResponder([](const std::string &request) {
        // Searching from index 5 steps over the space that follows "POST", so the cut falls at the
        // space before the HTTP version and the query with the key stays in.
        return reply("200 OK", request.substr(0, request.find(' ', 5)));
    });
    const QString file = writeFile("a.json", kScript);
    QList<Run> runs;
    runs << cli({"upload", "--profile", "p", "--addr", address(server), file});
    runs << cli({"rollback", "--profile", "p", "1"});
    runs << cli({"history"});
    runs << cli({"history", "--json"});
    runs << cli({"history", "--profile", "p", "--diff", "1", file});
    // Shows that the key really was sent and so echoed back. Otherwise the searches below could
    // succeed without testing anything.
    QVERIFY(server.lastRequest().find("key=Pr0d%26Key&") != std::string::npos);
    const QByteArray recorded = everythingRecorded();
    // For the same reason the data folder must be shown to hold the uploaded bytes before the
    // absence of the key in it means something.
    QVERIFY(recorded.contains(bodyOf(server.lastRequest())));
    // The raw key, its percent-encoded form, and the beginning they share, which also catches a
    // key that was cut off at the '&'.
    for (const QByteArray &form :
         {QByteArray(kKey), QByteArray("Pr0d%26Key"), QByteArray("Pr0d")}) {
        QVERIFY2(!recorded.contains(form), form.constData());
        for (const Run &r : runs) {
            // Rules out a crash or timeout (-1) and a usage error (2), whose output would say
            // nothing about the key.
            QVERIFY(r.exitCode == 0 || r.exitCode == 1);
            QVERIFY(!r.out.contains(form));
            QVERIFY(!r.err.contains(form));
            QVERIFY(!r.args.join(' ').toUtf8().contains(form));
        }
    }
}

void TestCliHistory::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("history-diff-without-profile") << QStringList{"history", "--diff", "1", "f"};
    QTest::newRow("history-diff-without-file")
        << QStringList{"history", "--profile", "p", "--diff", "1"};
    // Records are numbered from 1, so 0 is refused as a usage error and not looked up.
    QTest::newRow("history-diff-zero")
        << QStringList{"history", "--profile", "p", "--diff", "0", "f"};
    QTest::newRow("history-diff-not-number")
        << QStringList{"history", "--profile", "p", "--diff", "x", "f"};
    QTest::newRow("history-diff-json")
        << QStringList{"history", "--profile", "p", "--json", "--diff", "1", "f"};
    QTest::newRow("history-plain-argument") << QStringList{"history", "f"};
    QTest::newRow("history-unknown-option") << QStringList{"history", "--all"};
    QTest::newRow("rollback-without-number") << QStringList{"rollback", "--profile", "p"};
    QTest::newRow("rollback-without-profile") << QStringList{"rollback", "1"};
    QTest::newRow("rollback-negative") << QStringList{"rollback", "--profile", "p", "-1"};
    QTest::newRow("rollback-two-numbers") << QStringList{"rollback", "--profile", "p", "1", "2"};
    // An empty address is an error of its own and does not fall back to the stored one.
    QTest::newRow("upload-profile-empty-address")
        << QStringList{"upload", "--profile", "p", "--addr", "", "f"};
    QTest::newRow("rollback-zero") << QStringList{"rollback", "--profile", "p", "0"};
    QTest::newRow("upload-empty-profile") << QStringList{"upload", "--profile", "", "f"};
    // The listing prints one record per line, and a line break in the profile name would split a
    // record in two.
    QTest::newRow("upload-profile-with-line-break")
        << QStringList{"upload", "--profile", "a\nb", "f"};
}

void TestCliHistory::usageErrors()
{
    QFETCH(QStringList, args);
    const Run r = cli(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains("usage:"));
    // Standard output stays empty, so a script reading it never mistakes the usage text for
    // records.
    QCOMPARE(r.out, QByteArray());
}

QTEST_GUILESS_MAIN(TestCliHistory)
#include "tst_cli_history.moc"
