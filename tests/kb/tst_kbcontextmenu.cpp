// The knowledge-base context menu: the entries each kind of row offers and each command, chosen
// through the scripted prompts as a user would choose them in the menu.

#include "kb/kbcontextmenu.h"
#include "kb/kbitemmodel.h"
#include "model/json.h"
#include "scriptedprompts.h"
#include "testdocument.h"

#include <QAbstractItemModelTester>
#include <QtTest>

namespace {

// C1 (row 1) lists P1; C2 (row 2) lists P1 and P2; P3 belongs to no class.
const char *const kDoc = R"({
    "kb": {"C1": {"name": "售后", "prompts": ["P1"]},
           "C2": {"name": "价格", "prompts": ["P1", "P2"]}},
    "prompt": {"P1": {"name": "退货"}, "P2": {"name": "多少钱"}, "P3": {"name": "闲聊"}}
})";

// Names the rows a test clicks on. The data tables carry them as int, which QTest columns take
// without registering a type.
enum Target {
    EmptyArea,
    AllItems,
    ClassC1,
    ClassC1Column5,
    PromptUnderC1,
    PromptUnderC2,
    PromptUnderAllItems
};

// Turns a Target into an index of the model as it is now. Top-level row 0 is the all-items node,
// so the classes begin at row 1, and the rows below a node are its prompts.
QModelIndex target(const KBItemModel &m, int t)
{
    switch (t) {
    case AllItems:
        return m.index(0, 0);
    case ClassC1:
        return m.index(1, 0);
    case ClassC1Column5:
        // Same row as ClassC1 in another column: a click anywhere in a row has to give the same
        // menu.
        return m.index(1, 5);
    case PromptUnderC1:
        return m.index(0, 0, m.index(1, 0));
    case PromptUnderC2:
        // Row 1 under C2 is P2, taken in column 2 to cover prompts clicked outside the first
        // column.
        return m.index(1, 2, m.index(2, 0));
    case PromptUnderAllItems:
        return m.index(0, 0, m.index(0, 0));
    default:
        // EmptyArea ends here: a click beside the rows comes with an invalid index.
        return QModelIndex();
    }
}

// The first column's texts in row order; without a parent these are the top-level rows.
QStringList rowLabels(const QAbstractItemModel &m, const QModelIndex &parent = {})
{
    QStringList out;
    for (int r = 0; r < m.rowCount(parent); ++r)
        out.append(m.index(r, 0, parent).data().toString());
    return out;
}

// Reads the ids from the JSON itself, so a test can check the document apart from what the model
// shows.
QStringList strings(const JsonObject *obj, const char *path)
{
    const JsonArray *arr = jo_path_get_array(obj, path);
    QStringList out;
    for (uint32_t i = 0; i < ja_count(arr); ++i)
        out.append(QString::fromUtf8(ja_get_string(arr, i)));
    return out;
}

} // namespace

class TestKBContextMenu : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void entries_data();
    void entries();
    void commands_data();
    void commands();
    void copyToClassAlreadyListing();
    void deleteEntryFromClassThenPool();
    void refusedDeleteLeavesTree();
    void addClassToEmptyKnowledgeBase();
    void closedMenuChangesNothing();
    void listenPlaysThePromptsPlaybacks_data();
    void listenPlaysThePromptsPlaybacks();

private:
    // The model is built on the document's root and the tester watches the model, so each must go
    // before the one it depends on.
    std::unique_ptr<TestDocument> m_doc;
    std::unique_ptr<KBItemModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::unique_ptr<ScriptedPrompts> m_prompts;
};

void TestKBContextMenu::init()
{
    m_doc = std::make_unique<TestDocument>(kDoc);
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_model = std::make_unique<KBItemModel>(m_doc->root(), nullptr);
    // The tester checks the model's structure and signals on every change and reports a breach as
    // a failure of the running test, so each command is checked for more than its final rows.
    m_tester = std::make_unique<QAbstractItemModelTester>(
        m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestKBContextMenu::cleanup()
{
    // Taken down in order of dependence: the tester before its model, the model before the
    // document it reads.
    m_tester.reset();
    m_model.reset();
    m_prompts.reset();
    m_doc.reset();
}

void TestKBContextMenu::entries_data()
{
    QTest::addColumn<int>("where");
    QTest::addColumn<QStringList>("entries");
    // The classes expected in the copy submenu. Only the class the prompt was clicked under is
    // left out: P1 under C1 is still offered C2, although C2 lists P1 already.
    QTest::addColumn<QStringList>("copyTo");
    const QStringList none;
    QTest::newRow("class") << int(ClassC1) << QStringList({"添加条目", "添加分类", "删除分类"})
                           << none;
    QTest::newRow("class, another column")
        << int(ClassC1Column5) << QStringList({"添加条目", "添加分类", "删除分类"}) << none;
    QTest::newRow("prompt under the first class")
        << int(PromptUnderC1) << QStringList({"添加条目", "复制到", "试听", "删除条目"})
        << QStringList{"价格 [C2]"};
    QTest::newRow("prompt under the second class")
        << int(PromptUnderC2) << QStringList({"添加条目", "复制到", "试听", "删除条目"})
        << QStringList{"售后 [C1]"};
    // Under the all-items node there is no class to add an entry to, so that command is missing,
    // and every class is offered as a copy target.
    QTest::newRow("prompt under the all-items node")
        << int(PromptUnderAllItems) << QStringList({"复制到", "试听", "删除条目"})
        << QStringList({"售后 [C1]", "价格 [C2]"});
    QTest::newRow("all-items node") << int(AllItems) << QStringList{"添加分类"} << none;
    QTest::newRow("empty area") << int(EmptyArea) << QStringList{"添加分类"} << none;
}

void TestKBContextMenu::entries()
{
    QFETCH(int, where);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, copyTo);
    const QPoint at(321, 123);
    // No choice is queued, so the menu is recorded and closes without running a command.
    runKBContextMenu(m_model.get(), target(*m_model, where), at);
    QCOMPARE(m_prompts->kinds(), QStringList{"menu"});
    const ScriptedPrompts::Call &call = m_prompts->calls.at(0);
    QCOMPARE(call.entries, entries);
    // An arbitrary point that is easy to recognise shows that the position is passed on unchanged.
    QCOMPARE(call.pos, at);
    QVERIFY(!call.hasParent);
    // The submenu is compared only where the copy entry is expected; elsewhere there must be no
    // submenu at all.
    if (entries.contains(QStringLiteral("复制到")))
        QCOMPARE(call.submenus.value(QStringLiteral("复制到")), copyTo);
    else
        QVERIFY(call.submenus.isEmpty());
}

void TestKBContextMenu::commands_data()
{
    QTest::addColumn<int>("where");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("top"); // top-level labels afterwards
    // Counted after the command, since adding or deleting a class can shift the rows below it.
    QTest::addColumn<int>("classRow");    // the rows of this top-level row afterwards
    QTest::addColumn<QStringList>("inClass");
    const QStringList classes{"所有", "售后 [C1]", "价格 [C2]"};
    // The new prompt is P4 because the pool holds P1 to P3.
    QTest::newRow("add entry on a class appends to it")
        << int(ClassC1) << "添加条目" << classes << 1
        << QStringList({"退货 [P1]", "newprompt [P4]"});
    QTest::newRow("add entry on another column of a class appends to it")
        << int(ClassC1Column5) << "添加条目" << classes << 1
        << QStringList({"退货 [P1]", "newprompt [P4]"});
    QTest::newRow("add entry on a prompt puts it right after")
        << int(PromptUnderC1) << "添加条目" << classes << 1
        << QStringList({"退货 [P1]", "newprompt [P4]"});
    // PromptUnderC2 is P2, the second of C2's two rows, so the new prompt right after it comes
    // last.
    QTest::newRow("add entry on the first prompt of two")
        << int(PromptUnderC2) << "添加条目" << classes << 2
        << QStringList({"退货 [P1]", "多少钱 [P2]", "newprompt [P4]"});
    // C2 lists P1 already, so its rows must stay as they were, without a second P1.
    QTest::newRow("copy a prompt into another class")
        << int(PromptUnderC1) << "价格 [C2]" << classes << 2
        << QStringList({"退货 [P1]", "多少钱 [P2]"});
    // C1 holds P1 already as well, so this copy leaves it with one row too.
    QTest::newRow("copy from the all-items node")
        << int(PromptUnderAllItems) << "售后 [C1]" << classes << 1 << QStringList{"退货 [P1]"};
    // The clicked prompt P2 leaves C2's list and P1 stays.
    QTest::newRow("delete entry under a class")
        << int(PromptUnderC2) << "删除条目" << classes << 2 << QStringList{"退货 [P1]"};
    // C1 is row 1, so the new class lands in row 2 and pushes C2 down. It starts with no prompts.
    QTest::newRow("add class after the clicked one")
        << int(ClassC1) << "添加分类"
        << QStringList({"所有", "售后 [C1]", "newcategory [C3]", "价格 [C2]"}) << 2
        << QStringList();
    // Row 0 belongs to the all-items node, so row 1 is the first place a class can take.
    QTest::newRow("add class on the all-items node goes to row 1")
        << int(AllItems) << "添加分类"
        << QStringList({"所有", "newcategory [C3]", "售后 [C1]", "价格 [C2]"}) << 1
        << QStringList();
    QTest::newRow("add class over the empty area appends")
        << int(EmptyArea) << "添加分类"
        << QStringList({"所有", "售后 [C1]", "价格 [C2]", "newcategory [C3]"}) << 3
        << QStringList();
    // With C1 gone C2 moves up to row 1, and its two prompts are what must be found there.
    QTest::newRow("delete class") << int(ClassC1) << "删除分类"
                                  << QStringList({"所有", "价格 [C2]"}) << 1
                                  << QStringList({"退货 [P1]", "多少钱 [P2]"});
}

void TestKBContextMenu::commands()
{
    QFETCH(int, where);
    QFETCH(QString, choice);
    QFETCH(QStringList, top);
    QFETCH(int, classRow);
    QFETCH(QStringList, inClass);
    // The choice must be queued before the call, because the menu is opened and answered inside
    // it.
    m_prompts->menuChoices.enqueue(choice);
    runKBContextMenu(m_model.get(), target(*m_model, where), QPoint());
    // One menu and nothing else: none of these commands may ask or warn.
    QCOMPARE(m_prompts->kinds(), QStringList{"menu"});
    QCOMPARE(rowLabels(*m_model), top);
    QCOMPARE(rowLabels(*m_model, m_model->index(classRow, 0)), inClass);
}

void TestKBContextMenu::copyToClassAlreadyListing()
{
    // P1 under the all-items node; both classes list it already.
    const QByteArray before = m_doc->compact();
    m_prompts->menuChoices.enqueue(QStringLiteral("价格 [C2]"));
    runKBContextMenu(m_model.get(), target(*m_model, PromptUnderAllItems), QPoint());
    // The whole document is compared, so a changed reference count would fail the test as surely
    // as a second id in the list.
    QCOMPARE(m_doc->compact(), before);
    QCOMPARE(rowLabels(*m_model, m_model->index(2, 0)), QStringList({"退货 [P1]", "多少钱 [P2]"}));
}

void TestKBContextMenu::deleteEntryFromClassThenPool()
{
    // P2 is listed by C2 only: first out of C2, then out of the pool.
    const QModelIndex underC2 = m_model->index(1, 0, m_model->index(2, 0));
    m_prompts->menuChoices.enqueue(QStringLiteral("删除条目"));
    runKBContextMenu(m_model.get(), underC2, QPoint());
    // Deleting under a class only takes the id out of that class's list; the prompt itself stays
    // in the pool.
    QCOMPARE(strings(m_doc->root(), "kb.C2.prompts"), QStringList{"P1"});
    QVERIFY(jo_path_has(m_doc->root(), "prompt.P2"));

    // The same prompt under the all-items node. No class lists P2 any more, so this time the
    // deletion goes through and removes the prompt itself.
    const QModelIndex inPool = m_model->index(1, 0, m_model->index(0, 0));
    QCOMPARE(inPool.data().toString(), QStringLiteral("多少钱 [P2]"));
    m_prompts->menuChoices.enqueue(QStringLiteral("删除条目"));
    runKBContextMenu(m_model.get(), inPool, QPoint());
    QVERIFY(!jo_path_has(m_doc->root(), "prompt.P2"));
    QCOMPARE(rowLabels(*m_model, m_model->index(0, 0)), QStringList({"退货 [P1]", "闲聊 [P3]"}));
    QCOMPARE(m_prompts->kinds(), QStringList({"menu", "menu"}));
}

void TestKBContextMenu::refusedDeleteLeavesTree()
{
    const QByteArray before = m_doc->compact();
    m_prompts->menuChoices.enqueue(QStringLiteral("删除条目"));
    runKBContextMenu(m_model.get(), target(*m_model, PromptUnderAllItems), QPoint());
    // Both classes list P1, so deleting it from the pool is answered with a warning, and neither
    // the document nor the three rows under the all-items node change.
    QCOMPARE(m_prompts->kinds(), QStringList({"menu", "warning"}));
    QCOMPARE(m_prompts->calls.at(1).caption, QStringLiteral("错误"));
    QCOMPARE(m_prompts->calls.at(1).text, QStringLiteral("已关联分类，不能删除。"));
    QCOMPARE(m_doc->compact(), before);
    QCOMPARE(rowLabels(*m_model, m_model->index(0, 0)).size(), 3);
}

void TestKBContextMenu::addClassToEmptyKnowledgeBase()
{
    // Neither "kb" nor "prompt" exists here, so the command has to work without any class or
    // prompt to start from. The test uses its own document and model, and only the prompts come
    // from init().
    TestDocument doc(R"({"global": {}})");
    KBItemModel model(doc.root(), nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_prompts->menuChoices.enqueue(QStringLiteral("添加分类"));
    runKBContextMenu(&model, QModelIndex(), QPoint());
    // The all-items node is there even without prompts, and the numbering of classes begins at C1.
    QCOMPARE(rowLabels(model), QStringList({"所有", "newcategory [C1]"}));
    // The new class holds a name only: no empty prompt list is written, and no "prompt" member is
    // added to the document.
    QCOMPARE(doc.compact(), QByteArray(R"({"global":{},"kb":{"C1":{"name":"newcategory"}}})"));
}

void TestKBContextMenu::closedMenuChangesNothing()
{
    const QByteArray before = m_doc->compact();
    for (int t : {EmptyArea, AllItems, ClassC1, PromptUnderC1, PromptUnderAllItems})
        runKBContextMenu(m_model.get(), target(*m_model, t), QPoint());
    // "复制到" is a submenu, not a command.
    m_prompts->menuChoices.enqueue(QStringLiteral("复制到"));
    runKBContextMenu(m_model.get(), target(*m_model, PromptUnderC1), QPoint());
    // Five menus closed without a choice and one where the submenu's title was picked make six,
    // with no warning among them.
    QCOMPARE(m_prompts->kinds().size(), 6);
    QCOMPARE(m_doc->compact(), before);
}

void TestKBContextMenu::listenPlaysThePromptsPlaybacks_data()
{
    // Empty bytes mean that P1 gets no "playbacks" member at all.
    QTest::addColumn<QByteArray>("playbacks"); // P1's, as JSON
    QTest::addColumn<QString>("warning");
    // The text 您好 is no sound file and is passed over, so the warning names the file that was not
    // found.
    QTest::newRow("a voice file in no folder")
        << QByteArray(R"(["您好", "tuihuo.wav"])") << QStringLiteral("找不到声音文件“tuihuo.wav”");
    QTest::newRow("texts only") << QByteArray(R"(["您好"])")
                                << QStringLiteral("没有可试听的声音文件。");
    QTest::newRow("none") << QByteArray() << QStringLiteral("没有可试听的声音文件。");
}

void TestKBContextMenu::listenPlaysThePromptsPlaybacks()
{
    QFETCH(QByteArray, playbacks);
    QFETCH(QString, warning);
    // The tester and the model go first because the document they read is replaced below.
    m_tester.reset();
    m_model.reset();
    // The first piece leaves P1's object open so that the playbacks can follow its name; the three
    // closing braces end P1, "prompt" and the document.
    const QByteArray doc = R"({"kb": {"C1": {"name": "售后", "prompts": ["P1"]}},
        "prompt": {"P1": {"name": "退货")"
                           + (playbacks.isEmpty() ? QByteArray() : ", \"playbacks\": " + playbacks)
                           + "}}}";
    m_doc = std::make_unique<TestDocument>(doc.constData());
    // The JSON is put together from pieces, so a mistake in it should show up here and not as a
    // puzzling failure later.
    QVERIFY(m_doc->root());
    m_model = std::make_unique<KBItemModel>(m_doc->root(), nullptr);
    const QByteArray before = m_doc->compact();
    m_prompts->menuChoices.enqueue(QStringLiteral("试听"));
    runKBContextMenu(m_model.get(), m_model->index(0, 0, m_model->index(1, 0)), QPoint());
    QCOMPARE(m_prompts->kinds(), (QStringList{"menu", "warning"}));
    // Only the beginning is compared, which leaves the message free to go on after it.
    QVERIFY2(m_prompts->calls.at(1).text.startsWith(warning),
             qPrintable(m_prompts->calls.at(1).text));
    // Listening only reads, so the document must come out byte for byte the same.
    QCOMPARE(m_doc->compact(), before);
}

QTEST_MAIN(TestKBContextMenu)
#include "tst_kbcontextmenu.moc"
