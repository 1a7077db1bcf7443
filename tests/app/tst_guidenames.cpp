// The user guide against the window it describes: every tab, button and dialog it names as
// 「…」页, 「…」按钮 or 「…」对话框 is one the built window shows, and every picture it shows is
// in the repository.

#include "app/documentsession.h"
#include "app/talvaneapp.h"
#include "app/talvanewidget.h"
#include "base/documentaccess.h"
#include "canvas/canvastools.h"
#include "dialogs/licenseagreementdlg.h"
#include "model/json.h"
#include "product/identity.h"
#include "scriptedprompts.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include <memory>

namespace {

QString guidePath()
{
    return QStringLiteral(TALVANE_SOURCE_DIR "/docs/guide.zh.md");
}

QString guideText()
{
    QFile f(guidePath());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// What a widget shows as its name: its text without the mnemonic's "&", and its tool tip
// (icon-only buttons are known by it), also without the key it names at its end ("连线 (Alt+2)").
void addNames(QSet<QString> *names, const QString &text, const QString &toolTip)
{
    static const QRegularExpression key(QStringLiteral(" \\([^()]+\\)$"));
    for (QString s : {text, toolTip}) {
        s.remove(QLatin1Char('&'));
        if (s.isEmpty())
            continue;
        names->insert(s);
        const QString bare = QString(s).remove(key);
        if (!bare.isEmpty())
            names->insert(bare);
    }
}

void addTabs(QSet<QString> *tabs, const QWidget *root)
{
    for (const QTabWidget *t : root->findChildren<QTabWidget *>()) {
        for (int i = 0; i < t->count(); ++i)
            tabs->insert(t->tabText(i).remove(QLatin1Char('&')));
    }
}

void addButtons(QSet<QString> *buttons, const QWidget *root)
{
    for (const QAbstractButton *b : root->findChildren<QAbstractButton *>())
        addNames(buttons, b->text(), b->toolTip());
    for (const QToolBar *bar : root->findChildren<QToolBar *>()) {
        for (const QAction *a : bar->actions())
            addNames(buttons, a->text(), a->toolTip());
    }
}

} // namespace

class TestGuideNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void namesExistInTheWindow_data();
    void namesExistInTheWindow();
    void picturesExist();

private:
    // The names the window and its dialogs show, by kind ("页", "按钮", "对话框").
    QHash<QString, QSet<QString>> m_names;
};

void TestGuideNames::initTestCase()
{
    Q_INIT_RESOURCE(toolbar);
    TalvaneApp::setSettingsIdentity();
    QVERIFY2(!guideText().isEmpty(), qPrintable(guidePath()));
    ScriptedPrompts prompts;
    QSet<QString> &tabs = m_names[QStringLiteral("页")];
    QSet<QString> &buttons = m_names[QStringLiteral("按钮")];
    QSet<QString> &dialogs = m_names[QStringLiteral("对话框")];

    // The start-up's dialogs: the open dialog (cancelled: a new script) and the save dialog.
    DocumentSession session;
    QVERIFY(session.chooseAndLoad() == DocumentSession::LoadResult::Created);
    session.save();
    LicenseAgreementDlg agreement(QString::fromUtf8(product::kProductName),
                                  QString::fromUtf8(product::kMakerName),
                                  QString::fromUtf8(product::kBrand));
    // Its title leads with the product's name.
    dialogs.insert(agreement.windowTitle().section(QLatin1Char(' '), -1));

    std::unique_ptr<JsonValue, void (*)(JsonValue *)> doc(jv_parse(R"({"flow":{},"lock":false})"),
                                                          jv_free);
    setCurrentDocumentRoot(jv_object(doc.get()));
    auto window = std::make_unique<TalvaneWidget>();
    TalvaneWidget &w = *window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    addTabs(&tabs, &w);
    addButtons(&buttons, &w);
    // The window's dialogs, opened as their buttons open them; a dialog run through the prompts
    // gives its own tabs and buttons too.
    const auto look = [&](QDialog *d) {
        addTabs(&tabs, d);
        addButtons(&buttons, d);
        return int(QDialog::Accepted);
    };
    prompts.dialogs.enqueue([&](QDialog *d) {
        look(d);
        return int(QDialog::Rejected);
    });
    w.onGlobalConfig();
    w.onCompareWithFile();
    prompts.dialogs.enqueue(look);
    w.canvasTools()->exportPicture();
    // The file dialogs by their captions, the others by their titles.
    for (const ScriptedPrompts::Call &call : prompts.calls) {
        if (call.kind == "openFile" || call.kind == "saveFile" || call.kind == "exec")
            dialogs.insert(call.caption);
    }
    w.close();
    window.reset();
    setCurrentDocumentRoot(nullptr);
}

void TestGuideNames::namesExistInTheWindow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    // 「A」「B」按钮 names both A and B.
    const QRegularExpression quoted(QStringLiteral("((?:「[^」\\n]+」)+)(页|按钮|对话框)"));
    const QRegularExpression one(QStringLiteral("「([^」\\n]+)」"));
    QSet<QString> seen;
    QHash<QString, int> perKind;
    auto it = quoted.globalMatch(guideText());
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString kind = m.captured(2);
        auto names = one.globalMatch(m.captured(1));
        while (names.hasNext()) {
            const QString name = names.next().captured(1);
            if (seen.contains(kind + name))
                continue;
            seen.insert(kind + name);
            ++perKind[kind];
            QTest::newRow(qPrintable(name + kind)) << kind << name;
        }
    }
    // The guide names all three kinds; none found means the pattern no longer reads the guide.
    for (const char *kind : {"页", "按钮", "对话框"})
        QVERIFY2(perKind.value(QString::fromUtf8(kind)) > 0, kind);
}

void TestGuideNames::namesExistInTheWindow()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    const QSet<QString> &known = m_names.value(kind);
    QVERIFY2(known.contains(name),
             qPrintable(QStringLiteral("%1 not among %2").arg(name, known.values().join(" | "))));
}

void TestGuideNames::picturesExist()
{
    const QRegularExpression picture(QStringLiteral("!\\[[^\\]]*\\]\\(([^)]+)\\)"));
    auto it = picture.globalMatch(guideText());
    int count = 0;
    while (it.hasNext()) {
        const QString file = it.next().captured(1);
        ++count;
        QVERIFY2(QFileInfo::exists(QStringLiteral(TALVANE_SOURCE_DIR "/docs/") + file),
                 qPrintable(file));
    }
    QVERIFY(count > 0);
}

QTEST_MAIN(TestGuideNames)
#include "tst_guidenames.moc"
