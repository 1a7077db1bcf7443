// Every window and dialog walked as a keyboard and a screen reader walk it (focusaudit.h): the
// main window's two tabs, each page of the global configuration dialog, the picture export
// dialog, the about box and the user agreement. Each must have no unnamed control, none that
// neither key reaches, and no trap.

#include "app/talvaneapp.h"
#include "app/talvanewidget.h"
#include "base/documentaccess.h"
#include "canvas/exportdialog.h"
#include "config/globalconfigdlg.h"
#include "dialogs/about.h"
#include "dialogs/licenseagreementdlg.h"
#include "focusaudit.h"
#include "scriptedprompts.h"
#include "testdocument.h"

#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <memory>

namespace {

// Three nodes beside the start node, so the canvas has something to walk.
const char *const kFlow = R"({
  "flow": {
    "Start": {"action": "start", "position": {"x": 1000, "y": 1000}, "subflow": {"F1": {}}},
    "F1": {"action": "cti_play_and_detect_speech", "position": {"x": 1000, "y": 1200},
           "subflow": {"F2": {}}},
    "F2": {"action": "hangup", "position": {"x": 1000, "y": 1400}}
  },
  "kb": {},
  "lock": false
})";

// Qt gives focus and key events only to widgets of the active window, so a test that checks
// hasFocus() or walks with Tab must not start before activation. False means that one of the two
// waits ran out; the callers wrap the call in QVERIFY to stop there.
bool showActive(QWidget *w)
{
    w->show();
    QApplication::setActiveWindow(w);
    return QTest::qWaitForWindowExposed(w) && QTest::qWaitForWindowActive(w);
}

} // namespace

class TestKeyboardReach : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void mainWindow_data();
    void mainWindow();
    void globalConfig_data();
    void globalConfig();
    void dialogs_data();
    void dialogs();
    void promptBoxTakesTabAsFocusChange();
};

void TestKeyboardReach::initTestCase()
{
    // Q_INIT_RESOURCE registers the resource by hand, which Qt needs for resources compiled into a
    // static library. The macro must be used outside any namespace, as it is here.
    Q_INIT_RESOURCE(toolbar);
    TalvaneApp::setSettingsIdentity();
    // Turns accessibility on although no assistive tool is attached to the test run.
    QAccessible::setActive(true);
}

void TestKeyboardReach::mainWindow_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("flow tab") << 0;
    QTest::newRow("knowledge-base tab") << 1;
}

void TestKeyboardReach::mainWindow()
{
    QFETCH(int, tab);
    ScriptedPrompts prompts;
    TestDocument doc(kFlow);
    TalvaneWidget w;
    w.resize(1400, 800);
    // The tab is chosen before the window is shown, so the page named by the row is the visible
    // one when auditFocus walks it.
    w.findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(tab);
    QVERIFY(showActive(&w));
    const FocusAudit audit = auditFocus(&w);
    QVERIFY2(audit.clean(), qPrintable(audit.report()));
    // Guards against an empty pass: a walk that found no controls would have nothing to complain
    // about.
    QVERIFY(audit.controls >= 10);
    // The top level is a window with the title for its name.
    QAccessibleInterface *top = QAccessible::queryAccessibleInterface(&w);
    QCOMPARE(top->role(), QAccessible::Window);
    // windowTitle() returns the text with its literal [*] placeholder, while the accessible name
    // has it resolved to an asterisk or to nothing. Removing it gives equal texts as long as the
    // window is not marked modified.
    QCOMPARE(top->text(QAccessible::Name), w.windowTitle().remove(QStringLiteral("[*]")));
}

void TestKeyboardReach::globalConfig_data()
{
    QTest::addColumn<int>("page");
    // Rows cover pages 0 to 5 only, so a page added to the dialog needs a higher bound to be
    // audited.
    for (int i = 0; i < 6; ++i)
        QTest::newRow(qPrintable(QStringLiteral("page %1").arg(i))) << i;
}

void TestKeyboardReach::globalConfig()
{
    QFETCH(int, page);
    TestDocument doc(kFlow);
    GlobalConfigDlg dialog;
    auto *tabs = dialog.findChild<QTabWidget *>();
    QVERIFY(tabs);
    // setCurrentIndex ignores an index out of range, and the row would then audit the wrong page
    // under this page's name.
    QVERIFY(page < tabs->count());
    tabs->setCurrentIndex(page);
    QVERIFY(showActive(&dialog));
    const FocusAudit audit = auditFocus(&dialog);
    QVERIFY2(audit.clean(),
             qPrintable(tabs->tabText(page) + QStringLiteral(": ") + audit.report()));
    QVERIFY(audit.controls >= 3);
}

void TestKeyboardReach::dialogs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("export") << "export";
    QTest::newRow("about") << "about";
    QTest::newRow("agreement") << "agreement";
}

void TestKeyboardReach::dialogs()
{
    QFETCH(QString, kind);
    std::unique_ptr<QDialog> dialog;
    // The last branch takes any kind other than the first two, so a new row needs its own branch
    // or it audits the agreement again.
    if (kind == QLatin1String("export"))
        dialog = std::make_unique<ExportDialog>();
    else if (kind == QLatin1String("about"))
        dialog = std::make_unique<about>(nullptr);
    else
        dialog = std::make_unique<LicenseAgreementDlg>(
            QStringLiteral("P"), QStringLiteral("Provider Ltd"), QStringLiteral("Prov"));
    QVERIFY(showActive(dialog.get()));
    const FocusAudit audit = auditFocus(dialog.get());
    QVERIFY2(audit.clean(), qPrintable(audit.report()));
    QVERIFY(audit.controls >= 1);
}

// Tab and Shift+Tab must leave an editable prompt box without changing its text, or the box would
// be a keyboard trap; Ctrl+Tab remains the way to type a tab.
void TestKeyboardReach::promptBoxTakesTabAsFocusChange()
{
    TestDocument doc(kFlow);
    GlobalConfigDlg dialog;
    QVERIFY(showActive(&dialog));
    for (QPlainTextEdit *box : dialog.findChildren<QPlainTextEdit *>()) {
        if (box->isReadOnly())
            continue;
        auto *tabs = dialog.findChild<QTabWidget *>();
        // A box on a hidden page cannot take focus, so the page that contains it is brought to the
        // front first.
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->widget(i)->isAncestorOf(box))
                tabs->setCurrentIndex(i);
        }
        // The cursor stands at the start after setPlainText, so a Tab wrongly taken as text would
        // give "\tab" and fail the comparison below.
        box->setPlainText(QStringLiteral("ab"));
        box->setFocus();
        QVERIFY(box->hasFocus());
        QTest::keyClick(box, Qt::Key_Tab);
        QVERIFY2(!box->hasFocus(), qPrintable(box->objectName()));
        QCOMPARE(box->toPlainText(), QStringLiteral("ab"));
        box->setFocus();
        box->moveCursor(QTextCursor::End);
        QTest::keyClick(box, Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(!box->hasFocus());
        // Ctrl+Tab still puts a tab character in.
        box->setFocus();
        // With the cursor at the end the inserted tab follows the text, which gives the expected
        // "ab\t".
        box->moveCursor(QTextCursor::End);
        QTest::keyClick(box, Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(box->hasFocus());
        QCOMPARE(box->toPlainText(), QStringLiteral("ab\t"));
    }
}

QTEST_MAIN(TestKeyboardReach)
#include "tst_keyboardreach.moc"
