// The knowledge-base tab of the main window over a new script: the tree's model, delegates and
// context menu as the window attaches them, and a save that keeps the knowledge base.

#include "app/talvaneapp.h"
#include "app/talvanewidget.h"
#include "kb/kbitemmodel.h"
#include "model/json.h"
#include "properties/checkboxdelegate.h"
#include "properties/listeditdelegate.h"
#include "scriptedprompts.h"

#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace {

// Reads the names by index, so the list keeps the order in which the object holds its members. The
// save test depends on that order.
QStringList memberNames(const JsonObject *obj)
{
    QStringList out;
    for (uint32_t i = 0; i < jo_count(obj); ++i)
        out.append(QString::fromUtf8(jo_name_at(obj, i)));
    return out;
}

} // namespace

class TestTalvaneWidgetKB : public QObject
{
    Q_OBJECT

public:
    TestTalvaneWidgetKB(QString dir, ScriptedPrompts *prompts)
        : m_dir(std::move(dir)), m_prompts(prompts)
    {
    }

private slots:
    void treeIsAttached();
    void contextMenuEditsAndSaveKeepsKnowledgeBase();

private:
    QString m_dir;
    ScriptedPrompts *m_prompts = nullptr; // not owned
};

// Columns 0 to 11 fall into three groups here: 1 to 3 edit lists, 4, 9 and 10 show check boxes,
// and the rest have no delegate of their own, for which itemDelegateForColumn() returns null.
void TestTalvaneWidgetKB::treeIsAttached()
{
    TalvaneWidget w;
    auto *view = w.findChild<QTreeView *>("treeView_kb");
    QVERIFY(view != nullptr);
    QCOMPARE(view->model(), static_cast<QAbstractItemModel *>(w.kbModel()));
    QCOMPARE(view->contextMenuPolicy(), Qt::CustomContextMenu);
    // A new script already has this row 0, which is why the class added in the next test is looked
    // for at row 1.
    QCOMPARE(view->model()->index(0, 0).data().toString(), QStringLiteral("所有"));
    for (int column : {1, 2, 3})
        QVERIFY(qobject_cast<ListEditDelegate *>(view->itemDelegateForColumn(column)));
    for (int column : {4, 9, 10})
        QVERIFY(qobject_cast<CheckBoxDelegate *>(view->itemDelegateForColumn(column)));
    for (int column : {0, 5, 6, 7, 8, 11})
        QCOMPARE(view->itemDelegateForColumn(column), nullptr);
}

void TestTalvaneWidgetKB::contextMenuEditsAndSaveKeepsKnowledgeBase()
{
    // main() creates this one prompts object before the application starts, and kinds() is
    // compared as a whole below, so calls recorded earlier have to go first.
    m_prompts->clear();
    TalvaneWidget w;
    w.resize(900, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *view = w.findChild<QTreeView *>("treeView_kb");
    view->window()->findChild<QTabWidget *>("tabWidget")->setCurrentIndex(1);
    // One turn of the event loop lets the tab just shown take its layout; the viewport's height
    // and the row rectangles are used below.
    QTest::qWait(0);

    // Right-click below the rows: a new class at the end.
    m_prompts->menuChoices.enqueue(QStringLiteral("添加分类"));
    const QPoint below(10, view->viewport()->height() - 5);
    // Emitting the signal runs a directly connected slot at once, so the menu's answer has to be
    // queued before and the call can be checked right after.
    emit view->customContextMenuRequested(below);
    QCOMPARE(m_prompts->kinds(), QStringList{"menu"});
    QCOMPARE(m_prompts->calls.at(0).pos, view->viewport()->mapToGlobal(below));
    QCOMPARE(m_prompts->calls.at(0).entries, QStringList{"添加分类"});

    // Right-click the new class's row: a prompt in it.
    const QModelIndex cls = w.kbModel()->index(1, 0);
    QCOMPARE(cls.data().toString(), QStringLiteral("newcategory [C1]"));
    m_prompts->menuChoices.enqueue(QStringLiteral("添加条目"));
    emit view->customContextMenuRequested(view->visualRect(cls).center());
    QCOMPARE(m_prompts->calls.at(1).entries,
             QStringList({"添加条目", "添加分类", "删除分类", "查找引用"}));
    QCOMPARE(w.kbModel()->rowCount(cls), 1);

    const QString path = m_dir + "/new.json";
    // The new script has no file yet, so saving asks for one. The path has to be in the queue
    // before onSave() runs.
    m_prompts->files.enqueue(path);
    w.onSave();
    QCOMPARE(m_prompts->kinds(), QStringList({"menu", "menu", "saveFile"}));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    JsonValue *saved = jv_parse(f.readAll().constData());
    QVERIFY(saved != nullptr);
    JsonObject *root = jv_object(saved);
    const QStringList keys = memberNames(root);
    const QString className = QString::fromUtf8(jo_path_get_string(root, "kb.C1.name"));
    const QString promptName = QString::fromUtf8(jo_path_get_string(root, "prompt.P1.name"));
    // The strings needed are copied by now. The tree is freed before the comparisons because a
    // failing QCOMPARE returns from the function at once.
    jv_free(saved);
    QCOMPARE(keys.mid(0, 5), QStringList({"global", "version", "lock", "kb", "flow"}));
    QCOMPARE(className, QStringLiteral("newcategory"));
    QCOMPARE(promptName, QStringLiteral("newprompt"));
    w.close();
}

int main(int argc, char *argv[])
{
    TalvaneApp::setSettingsIdentity();
    QTemporaryDir dir;
    // Outlives the application object, whose exit save may still ask.
    ScriptedPrompts prompts;
    int rc = 0;
    {
        // The open dialog is cancelled: a new script.
        TalvaneApp app(argc, argv);
        Q_INIT_RESOURCE(toolbar);
        // The tests count on a new script, so another load result ends the run with exit code 1
        // before a test starts.
        if (app.loadResult() != DocumentSession::LoadResult::Created)
            return 1;
        TestTalvaneWidgetKB test(dir.path(), &prompts);
        rc = QTest::qExec(&test, argc, argv);
    }
    return rc;
}

#include "tst_talvanewidget_kb.moc"
