// One application object per process: each scenario runs the start-up in a child process of
// this executable ("--child <scenario> <folder>"), which reports what happened on its standard
// output, one "key: value" line each.

#include "app/serveractions.h"
#include "app/talvaneapp.h"
#include "base/documentaccess.h"
#include "dialogs/widgetprompts.h"
#include "model/json.h"
#include "productnames.h"
#include "scriptedprompts.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Some other program's JSON file: none of a script's sections.
const char *const kPackage = "{\n  \"name\": \"demo\",\n  \"version\": \"1.0.0\"\n}\n";

// The parent splits a line at its first ": ", so a key must not contain that pair and a value must
// not contain a line break. The flush after each line matters because the watchdog in runChild
// ends the process with _Exit, which leaves buffered output unwritten.
void report(const char *key, const QString &value)
{
    std::printf("%s: %s\n", key, value.toUtf8().constData());
    std::fflush(stdout);
}

// Builds an answer for a queued dialog that needs no event loop: the click is delivered
// synchronously, so result() already holds the outcome when it is read. pushButton_2 is the
// accepting button, pushButton the declining one.
std::function<int(QDialog *)> clickAgreement(bool acceptIt)
{
    return [acceptIt](QDialog *d) {
        d->show();
        QTest::mouseClick(d->findChild<QPushButton *>(acceptIt ? QStringLiteral("pushButton_2")
                                                               : QStringLiteral("pushButton")),
                          Qt::LeftButton);
        return d->result();
    };
}

// Runs the dialog's own modal loop as the editor's prompts do, so a quit of the application can
// end it.
int runAgreementLoop(QDialog *d)
{
    return WidgetPrompts().exec(d);
}

// A window factory for runEditor. Its "window" line tells the parent that start-up got past the
// agreement. The exit code 7 is distinct from the 0 of a plain quit and the -1 of an agreement not
// accepted, so the reported code shows what ended the run.
std::unique_ptr<QWidget> placeholderWindow()
{
    auto w = std::make_unique<QWidget>();
    report("window", QStringLiteral("created"));
    // Ends the main loop as closing the window would.
    QTimer::singleShot(50, w.get(), [] { QCoreApplication::exit(7); });
    return w;
}

// Like placeholderWindow but without a timer, so the main loop ends here only if the application
// quits by itself. If it does not, the watchdog ends the child with status 99.
std::unique_ptr<QWidget> windowThatWaits()
{
    report("window", QStringLiteral("created"));
    return std::make_unique<QWidget>();
}

// Relies on main having checked that there are four arguments. The editor's result goes out as the
// "code" line and the process itself returns 0, so a non-zero exit status means that the child did
// not get to its end.
int runChild(char **argv)
{
    const QString scenario = QString::fromUtf8(argv[2]);
    const QDir dir(QString::fromUtf8(argv[3]));
    // Never let a broken quit hang the parent's run.
    std::thread([] {
        // Five seconds is well below the 15 seconds the parent waits. A hung child therefore ends
        // by itself with 99, and the lines it has printed still reach the parent, which discards
        // them when it has to kill the child.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        std::_Exit(99);
    }).detach();

    // Declared outside the block that holds the application, because destroying the application
    // can still raise prompts and these are reported after the block.
    ScriptedPrompts prompts;
    TalvaneApp::setSettingsIdentity();
    int code = 0;
    {
        // The answers have to be queued before the application is constructed, since the
        // constructor already loads the script and may ask for a file.
        if (scenario == QLatin1String("failed-load")
            || scenario == QLatin1String("failed-load-accepted")) {
            prompts.files.enqueue(dir.filePath(QStringLiteral("broken.json")));
        } else if (scenario == QLatin1String("loaded")) {
            prompts.files.enqueue(dir.filePath(QStringLiteral("flow.json")));
        } else if (scenario == QLatin1String("new-declined")) {
            prompts.files.enqueue(QString()); // open dialog cancelled
            // Left over after the cancelled open dialog, this name answers the save dialog raised
            // when the application is destroyed.
            prompts.files.enqueue(dir.filePath(QStringLiteral("declined.json")));
        } else if (scenario == QLatin1String("new-accepted")
                   || scenario == QLatin1String("server-ops")) {
            prompts.files.enqueue(QString());
            prompts.files.enqueue(dir.filePath(QStringLiteral("accepted.json")));
        }
        // Stores the acceptance before the application starts, so the agreement is not shown and
        // no dialog answer is queued for this scenario. The temporary QSettings writes its value
        // out when it is destroyed at the end of the statement.
        if (scenario == QLatin1String("failed-load-accepted")) {
            QSettings(QSettings::NativeFormat, QSettings::UserScope, productText().brand,
                      productText().productName)
                .setValue(QStringLiteral("accept"), true);
        }

        // The editor's own command line: the program's name, and for the scenarios that name a
        // script, a toolkit option the application must not take for it, then the script.
        std::vector<char *> args{argv[0]};
        // Owns the bytes that args points into. Qt needs argc and argv to stay valid as long as
        // the application object, so this array, args and appArgc are all declared before app and
        // destroyed after it.
        QByteArray named;
        if (scenario == QLatin1String("cli-loaded"))
            named = dir.filePath(QStringLiteral("flow.json")).toLocal8Bit();
        else if (scenario == QLatin1String("cli-new"))
            named = dir.filePath(QStringLiteral("named.json")).toLocal8Bit();
        else if (scenario == QLatin1String("cli-broken"))
            named = dir.filePath(QStringLiteral("broken.json")).toLocal8Bit();
        else if (scenario.startsWith(QLatin1String("cli-not-script")))
            named = dir.filePath(QStringLiteral("package.json")).toLocal8Bit();
        // The answer to whether a file that is no script is opened all the same.
        if (scenario == QLatin1String("cli-not-script-opened"))
            prompts.answers.enqueue(true);
        // Writable arrays rather than string literals, because argv elements are non-const char
        // pointers.
        char platformOption[] = "-platform";
        char platformName[] = "offscreen";
        if (!named.isEmpty())
            args.insert(args.end(), {platformOption, platformName, named.data()});
        args.push_back(nullptr);
        // The closing null pointer is not counted. With a named script args holds five entries and
        // the count is 4; without one it holds two and the count is 1. Qt removes "-platform
        // offscreen" from the first form, which leaves the program name and the script.
        int appArgc = static_cast<int>(args.size()) - 1;
        TalvaneApp app(appArgc, args.data());
        report("instance", TalvaneApp::instance() == &app ? "same" : "other");
        report("root", app.documentRoot() ? "present" : "absent");
        // Also "yes" when a load failed: both sides are then null, so this line checks agreement
        // between the two and "root" tells whether there is a document.
        report("registered", currentDocumentRoot() == app.documentRoot() ? "yes" : "no");
        report("scale", app.displayScale() > 0 && currentDisplayScale() == app.displayScale()
                            ? "registered"
                            : "wrong");
        report("settings", QSettings().fileName());
        report("version", QCoreApplication::applicationVersion());
        report("domain", QCoreApplication::organizationDomain());
        // Taken before runEditor, so it lists just the prompts raised while the application was
        // being constructed.
        report("prompts", prompts.kinds().join(QLatin1Char(',')));
        // Qt's own dialogs and menus speak Chinese too.
        report("look-in", QCoreApplication::translate("QFileDialog", "Look in:"));
        report("undo", QCoreApplication::translate("QLineEdit", "&Undo"));
        report("yes", QCoreApplication::translate("QPlatformTheme", "&Yes"));

        if (scenario == QLatin1String("server-ops")) {
            // Nothing listens on port 1 of the loopback interface: the upload fails to connect.
            prompts.clear();
            const QString name =
                uploadFlow(QStringLiteral("127.0.0.1:1"), QStringLiteral("k"), QStringLiteral("n"));
            // An empty result is spelled out because the parent's map returns an empty string for
            // a missing key too, and the two must stay distinguishable.
            report("upload", name.isEmpty() ? "empty" : name);
            // A space in the extension would change the server command: refused before sending.
            testCall(QStringLiteral("80 01"), QStringLiteral("flow"), QStringLiteral("127.0.0.1:1"),
                     QStringLiteral("k"));
            report("server-prompts", prompts.kinds().join(QLatin1Char(',')));
            // The editor is not run in this scenario, so -1 is a fixed value that matches the
            // table row and does not come from an agreement.
            code = -1;
        } else if (scenario == QLatin1String("failed-load")
                   || scenario == QLatin1String("cli-broken")
                   || scenario == QLatin1String("cli-not-script-declined")) {
            // Runs the real modal loop instead of clicking a button, so the quit that follows a
            // load without a document has a loop to end. runEditor then returns -1 and the window
            // factory is not called.
            prompts.dialogs.enqueue(runAgreementLoop);
            code = app.runEditor(windowThatWaits);
        } else if (scenario == QLatin1String("failed-load-accepted")) {
            code = app.runEditor(windowThatWaits);
        } else if (scenario == QLatin1String("new-declined")) {
            prompts.dialogs.enqueue(clickAgreement(false));
            code = app.runEditor(placeholderWindow);
        } else {
            prompts.dialogs.enqueue(clickAgreement(true));
            code = app.runEditor(placeholderWindow);
            // An edit made while the window was open.
            if (scenario == QLatin1String("loaded") || scenario == QLatin1String("cli-loaded"))
                app.session().document().setString({}, "edited", "yes");
            // Says yes to the save question at exit. The loaded, cli-loaded and cli-new scenarios
            // use it; new-accepted gets a save dialog instead, and cli-not-script-opened is
            // expected to ask nothing.
            prompts.answers.enqueue(true);
        }
        report("code", QString::number(code));
        // Drops the prompts recorded so far, so that the list printed after the block holds those
        // raised by the application's destruction. The file names and answers queued above are
        // still needed after this call.
        prompts.clear();
    }
    report("exit-prompts", prompts.kinds().join(QLatin1Char(',')));
    return 0;
}

} // namespace

// Runs startUp once for each row of startUp_data. init comes before every row, so no row sees
// files written by another.
class TestTalvaneApp : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void startUp_data();
    void startUp();

private:
    QMap<QString, QString> runScenario(const QString &scenario);
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Replacing m_dir deletes the previous row's folder with its contents. The three files are closed
// when their QFile objects go out of scope, so their contents are on disk before a child is
// started.
void TestTalvaneApp::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QFile broken(m_dir->filePath(QStringLiteral("broken.json")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // Stops before the value of "flow", which makes it invalid JSON and forces the load to fail.
    broken.write("{\"flow\": ");
    QFile flow(m_dir->filePath(QStringLiteral("flow.json")));
    QVERIFY(flow.open(QIODevice::WriteOnly));
    flow.write("{\n    \"flow\": {},\n    \"version\": 3,\n    \"lock\": false\n}");
    QFile package(m_dir->filePath(QStringLiteral("package.json")));
    QVERIFY(package.open(QIODevice::WriteOnly));
    package.write(kPackage);
}

// Returns the child's lines as a map, with its exit code added under "status". When the child does
// not start or finish in time the map is empty, so the status comparison in startUp fails first.
QMap<QString, QString> TestTalvaneApp::runScenario(const QString &scenario)
{
    QProcess child;
    // Starts from the full system environment so the child still finds its libraries; the two
    // insertions below replace values already set there.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A settings folder of the scenario's own, so one scenario's stored acceptance does not
    // leak into the next.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), scenario, m_dir->path()});
    QMap<QString, QString> out;
    if (!child.waitForFinished(15000)) {
        child.kill();
        // Waits for the killed process to end, so the QProcess is not destroyed while its child is
        // still running.
        child.waitForFinished();
        return out;
    }
    out.insert(QStringLiteral("status"), QString::number(child.exitCode()));
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        // Splits at the first ": ", so a value may contain further ones. For "code: 7" the index
        // is 4, the key is the first four bytes and the value starts at byte 6. An empty value
        // still gives an entry, while lines without a separator are skipped.
        const int colon = line.indexOf(": ");
        if (colon > 0)
            out.insert(QString::fromUtf8(line.left(colon)), QString::fromUtf8(line.mid(colon + 2)));
    }
    return out;
}

// The prompt columns hold prompt kinds in the order they were raised, joined by commas, with an
// empty string for none. loadPrompts covers construction and exitPrompts covers destruction. In
// code, 7 is the placeholder window's exit, 0 a quit of the main loop and -1 an editor that did
// not run.
void TestTalvaneApp::startUp_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("loadPrompts");
    QTest::addColumn<bool>("windowCreated");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("exitPrompts");

    // The quit 100 ms after the failed load ends the agreement's loop: not accepted.
    QTest::newRow("failed load quits the agreement") << "failed-load"
                                                     << "absent"
                                                     << "openFile,warning" << false << "-1"
                                                     << "";
    // With the agreement accepted earlier, the quit ends the main loop instead.
    QTest::newRow("failed load quits the main loop") << "failed-load-accepted"
                                                     << "absent"
                                                     << "openFile,warning" << true << "0"
                                                     << "";
    // The new document exists before the agreement is shown, so declining still leads to the save
    // dialog when the application is destroyed.
    QTest::newRow("declined agreement on a new document still offers the save")
        << "new-declined"
        << "present"
        << "openFile" << false << "-1"
        << "saveFile";
    QTest::newRow("accepted agreement runs the window, exit save writes")
        << "new-accepted"
        << "present"
        << "openFile" << true << "7"
        << "saveFile";
    QTest::newRow("server operations reach the server layer") << "server-ops"
                                                              << "present"
                                                              << "openFile" << false << "-1"
                                                              << "saveFile";
    QTest::newRow("loaded file edited asks at exit") << "loaded"
                                                     << "present"
                                                     << "openFile" << true << "7"
                                                     << "question";
    // A script named on the command line replaces the open dialog; the rest is unchanged.
    QTest::newRow("named script loads without the dialog") << "cli-loaded"
                                                           << "present"
                                                           << "" << true << "7"
                                                           << "question";
    // Unlike the unnamed new document, this one already has a file name, so the exit raises a yes
    // or no question instead of a save dialog.
    QTest::newRow("named missing script starts under that name") << "cli-new"
                                                                 << "present"
                                                                 << "" << true << "7"
                                                                 << "question";
    QTest::newRow("named broken script quits the agreement") << "cli-broken"
                                                             << "absent"
                                                             << "warning" << false << "-1"
                                                             << "";
    // Another program's JSON file, as the file manager hands it over.
    QTest::newRow("named file that is no script, declined, quits") << "cli-not-script-declined"
                                                                   << "absent"
                                                                   << "question" << false << "-1"
                                                                   << "";
    // The document is present and the window runs, yet nothing is asked at exit. startUp also
    // checks that package.json keeps its bytes.
    QTest::newRow("named file that is no script, opened, is not written at exit")
        << "cli-not-script-opened"
        << "present"
        << "question" << true << "7"
        << "";
}

// QCOMPARE returns from the function on failure, so the status is compared first: a child that
// hung or did not start shows up there and not as a wrong value further down.
void TestTalvaneApp::startUp()
{
    QFETCH(QString, scenario);
    QFETCH(QString, root);
    QFETCH(QString, loadPrompts);
    QFETCH(bool, windowCreated);
    QFETCH(QString, code);
    QFETCH(QString, exitPrompts);

    const QMap<QString, QString> out = runScenario(scenario);
    QCOMPARE(out.value("status"), QStringLiteral("0"));
    QCOMPARE(out.value("instance"), QStringLiteral("same"));
    QCOMPARE(out.value("root"), root);
    QCOMPARE(out.value("registered"), QStringLiteral("yes"));
    QCOMPARE(out.value("scale"), QStringLiteral("registered"));
    // The file lies under the XDG_CONFIG_HOME set by runScenario, which shows that the child did
    // not touch the user's own settings.
    QCOMPARE(out.value("settings"),
             m_dir->filePath(QStringLiteral("config/") + productText().settingsStem + ".ini"));
    QCOMPARE(out.value("version"), productText().version);
    QCOMPARE(out.value("domain"), productText().domain);
    QCOMPARE(out.value("prompts"), loadPrompts);
    QCOMPARE(out.value("look-in"), QStringLiteral("查找范围："));
    QCOMPARE(out.value("undo"), QStringLiteral("撤消(&U)"));
    QCOMPARE(out.value("yes"), QStringLiteral("是(&Y)"));
    // Tests for the key itself, since what matters is whether the window factory was called.
    QCOMPARE(out.contains("window"), windowCreated);
    QCOMPARE(out.value("code"), code);
    QCOMPARE(out.value("exit-prompts"), exitPrompts);

    // In these scenarios the file did not exist before, so opening it proves that the exit save
    // wrote it under the chosen name.
    if (scenario == QLatin1String("new-declined") || scenario == QLatin1String("new-accepted")
        || scenario == QLatin1String("cli-new")) {
        const QString name =
            scenario == QLatin1String("new-declined") ? QStringLiteral("declined.json")
            : scenario == QLatin1String("cli-new")    ? QStringLiteral("named.json")
                                                      : QStringLiteral("accepted.json");
        QFile saved(m_dir->filePath(name));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        JsonValue *doc = jv_parse(saved.readAll().constData());
        QVERIFY(doc);
        // The saved file must hold the contents of a new document: three top-level members, with
        // the speech address found through a dotted path into "global".
        QCOMPARE(jo_count(jv_object(doc)), 3u);
        QCOMPARE(jo_path_get_string(jv_object(doc), "global.ttsurl"), "http://127.0.0.1:9989/tts");
        jv_free(doc);
    }
    // The prefix matches both the declined and the opened scenario; neither may change the other
    // program's file.
    if (scenario.startsWith(QLatin1String("cli-not-script"))) {
        QFile untouched(m_dir->filePath(QStringLiteral("package.json")));
        QVERIFY(untouched.open(QIODevice::ReadOnly));
        QCOMPARE(untouched.readAll(), QByteArray(kPackage));
    }
    if (scenario == QLatin1String("server-ops")) {
        QCOMPARE(out.value("upload"), QStringLiteral("empty"));
        QCOMPARE(out.value("server-prompts"), QStringLiteral("information,warning"));
    }
    if (scenario == QLatin1String("loaded") || scenario == QLatin1String("cli-loaded")) {
        QFile saved(m_dir->filePath(QStringLiteral("flow.json")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // init writes flow.json without this member, so finding it proves that the edit was saved.
        // The search is on raw text and depends on the writer putting one space after the colon.
        QVERIFY(saved.readAll().contains("\"edited\": \"yes\""));
    }
}

int main(int argc, char **argv)
{
    // Must come before the QCoreApplication below: the child constructs its own TalvaneApp, and a
    // process may hold one application object.
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argv);
    // The parent shows no widgets. It needs the application object for its own executable path and
    // for running child processes.
    QCoreApplication app(argc, argv);
    TestTalvaneApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_talvaneapp.moc"
