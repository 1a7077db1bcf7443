// A whole flow built and saved with the keyboard alone, in the real application: from an empty
// script, five nodes placed with the quick-add box, their links, text conditions typed into two
// links through the property tree, a node moved with the arrow keys, and Ctrl+S. Nothing but key
// events reaches the window.

#include "app/canvaskeyboard.h"
#include "app/talvaneapp.h"
#include "app/talvanewidget.h"
#include "model/json.h"
#include "properties/listeditwidget.h"
#include "scriptedprompts.h"

#include <QFile>
#include <QGraphicsView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <memory>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QWidget *focus()
{
    return QApplication::focusWidget();
}

void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(focus(), k, mods);
}

// Latin letters as their keys; other characters as key events that carry them, as an input
// method hands them over.
void type(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClicks(focus(), QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, focus(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

bool inside(const QWidget *outer)
{
    for (QWidget *w = focus(); w; w = w->parentWidget()) {
        if (w == outer)
            return true;
    }
    return false;
}

template <class T> T *focusedInside()
{
    for (QWidget *w = focus(); w; w = w->parentWidget()) {
        if (auto *t = qobject_cast<T *>(w))
            return t;
    }
    return nullptr;
}

} // namespace

class TestKeyboardFlow : public QObject
{
    Q_OBJECT

public:
    TestKeyboardFlow(QString path, ScriptedPrompts *prompts)
        : m_path(std::move(path)), m_prompts(prompts)
    {
    }

private slots:
    void buildAndSaveWithKeysOnly();

private:
    // Enter on the selected link, then the arrow keys to the text condition's list, where Insert
    // adds the word, Enter ends it and Ctrl+Enter confirms the list; Escape goes back to the
    // canvas.
    void typeTextCondition(const QString &word);
    QGraphicsView *m_view = nullptr;
    QTreeView *m_tree = nullptr;
    TalvaneWidget *m_window = nullptr;
    QString m_path;
    ScriptedPrompts *m_prompts = nullptr; // not owned
};

void TestKeyboardFlow::typeTextCondition(const QString &word)
{
    key(Qt::Key_Return);
    QVERIFY2(inside(m_tree), qPrintable(m_window->canvasKeyboard()->lastRefusal()));
    // Down through the values to the text condition, which opens its list: each value the
    // arrow comes to opens its editor, which Escape closes again.
    auto row = [this] { return m_tree->currentIndex().siblingAtColumn(0).data().toString(); };
    for (int i = 0; i < 20 && row() != QStringLiteral("文本"); ++i) {
        if (focus() != m_tree)
            key(Qt::Key_Escape);
        QCOMPARE(focus(), m_tree);
        key(Qt::Key_Down);
    }
    QCOMPARE(row(), QStringLiteral("文本"));
    QVERIFY2(focusedInside<ListEditWidget>() != nullptr, focus()->metaObject()->className());
    key(Qt::Key_Insert);
    type(word);
    key(Qt::Key_Return);
    key(Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(focusedInside<ListEditWidget>() == nullptr);
    for (int i = 0; i < 3 && focus() != m_view; ++i)
        key(Qt::Key_Escape);
    QCOMPARE(focus(), m_view);
}

void TestKeyboardFlow::buildAndSaveWithKeysOnly()
{
    m_prompts->clear();
    TalvaneWidget w;
    m_window = &w;
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The start node is placed a moment after the window shows.
    QVERIFY(w.startNodePending());
    w.placeStartNodeNow();
    m_view = w.findChild<QGraphicsView *>(QStringLiteral("graphicsView_flow"));
    m_tree = w.findChild<QTreeView *>(QStringLiteral("treeView_flowattr"));
    QVERIFY(focus());

    // Tab to the canvas, then on to its first node, the start node.
    for (int i = 0; i < 60 && focus() != m_view; ++i)
        key(Qt::Key_Tab);
    QCOMPARE(focus(), m_view);
    key(Qt::Key_Tab);

    // Start -> F1 -> F2 -> F3, each placed below the one before and linked from it.
    for (const char *t : {"p", "play", "h"}) {
        key(Qt::Key_K, Qt::ControlModifier);
        type(QString::fromLatin1(t));
        key(Qt::Key_Return);
    }
    // Back to F1 (the walk goes Start, F1, F2, F3): a hangup beside F2, by its Chinese name.
    key(Qt::Key_Backtab);
    key(Qt::Key_Backtab);
    key(Qt::Key_K, Qt::ControlModifier);
    type(QStringLiteral("挂机"));
    key(Qt::Key_Return);
    // F4 follows F2 in the walk; from F2 a transfer, moved two steps to the right.
    key(Qt::Key_Backtab);
    key(Qt::Key_K, Qt::ControlModifier);
    type(QStringLiteral("tra"));
    key(Qt::Key_Return);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    // F2 -> F4 as well, by id. The walk goes Start, F1, F2, F4, F3, F5 (breadth first).
    key(Qt::Key_Backtab); // F3
    key(Qt::Key_Backtab); // F4
    key(Qt::Key_Backtab); // F2
    key(Qt::Key_L, Qt::ControlModifier);
    type(QStringLiteral("f4"));
    key(Qt::Key_Return);
    typeTextCondition(QStringLiteral("no"));

    // The condition of F1 -> F2: the connect box selects the link that is there already.
    key(Qt::Key_Backtab); // from F2 (the selected link's source) to F1
    key(Qt::Key_L, Qt::ControlModifier);
    type(QStringLiteral("F2"));
    key(Qt::Key_Return);
    typeTextCondition(QStringLiteral("yes"));

    key(Qt::Key_S, Qt::ControlModifier);
    // The save button's key presses the button, which clicks a moment later.
    QTRY_VERIFY(readAll(m_path).contains("\"F5\""));
    QVERIFY2(m_prompts->calls.isEmpty(), qPrintable(m_prompts->kinds().join(',')));

    JsonValue *saved = jv_parse(readAll(m_path).constData());
    QVERIFY(saved);
    JsonObject *flow = jo_get_object(jv_object(saved), "flow");
    auto text = [flow](const char *path) {
        const char *s = jo_path_get_string(flow, path);
        return QString::fromUtf8(s ? s : "<none>");
    };
    const QStringList actions{text("F1.action"), text("F2.action"), text("F3.action"),
                              text("F4.action"), text("F5.action")};
    const QStringList links{
        QString::number(jo_path_has(flow, "Start.subflow.F1")),
        QString::number(jo_path_has(flow, "F1.subflow.F2")),
        QString::number(jo_path_has(flow, "F2.subflow.F3")),
        QString::number(jo_path_has(flow, "F1.subflow.F4")),
        QString::number(jo_path_has(flow, "F2.subflow.F5")),
        QString::number(jo_path_has(flow, "F2.subflow.F4")),
    };
    auto words = [flow](const char *path) {
        QStringList out;
        const JsonArray *list = jo_path_get_array(flow, path);
        for (uint32_t i = 0; i < ja_count(list); ++i)
            out << QString::fromUtf8(ja_get_string(list, i));
        return out;
    };
    const QStringList yes = words("F1.subflow.F2.condition.text");
    const QStringList no = words("F2.subflow.F4.condition.text");
    const double f5x = jo_path_get_number(flow, "F5.position.x");
    const double f2x = jo_path_get_number(flow, "F2.position.x");
    jv_free(saved);
    QCOMPARE(actions, (QStringList{"cti_play_and_detect_speech", "cti_play_and_detect_speech",
                                   "hangup", "hangup", "transfer"}));
    QCOMPARE(links, (QStringList{"1", "1", "1", "1", "1", "1"}));
    QCOMPARE(yes, QStringList{"yes"});
    QCOMPARE(no, QStringList{"no"});
    QVERIFY(f5x != f2x);
    QVERIFY(!w.isWindowModified());
    QVERIFY(w.close());
}

int main(int argc, char *argv[])
{
    TalvaneApp::setSettingsIdentity();
    QTemporaryDir dir;
    const QString path = dir.path() + "/flow.json";
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(R"({"flow": {}})") < 0)
            return 1;
    }
    ScriptedPrompts prompts;
    prompts.files.enqueue(path);
    int rc = 0;
    {
        TalvaneApp app(argc, argv);
        Q_INIT_RESOURCE(toolbar);
        if (app.loadResult() != DocumentSession::LoadResult::Loaded)
            return 1;
        TestKeyboardFlow test(path, &prompts);
        rc = QTest::qExec(&test, argc, argv);
        // The exit save asks nothing: the script was saved.
        prompts.clear();
    }
    return rc;
}

#include "tst_keyboardflow.moc"
