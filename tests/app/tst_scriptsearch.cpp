// The window's replace and "查找引用" over a fixture script with Chinese texts: Ctrl+H, the
// preview, a replace of all as one undo step, one by one, and the rows that show their element
// in its tab.

#include "app/edithistory.h"
#include "app/findbar.h"
#include "app/flowfinder.h"
#include "app/scriptsearch.h"
#include "app/talvaneapp.h"
#include "app/talvanewidget.h"
#include "base/documentaccess.h"
#include "base/scriptdocument.h"
#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/elementselection.h"
#include "dialogs/referencelistdialog.h"
#include "dialogs/replacedialog.h"
#include "kb/kbiteminfo.h"
#include "kb/kbitemmodel.h"
#include "model/flowdoc.h"
#include "model/json.h"
#include "properties/flowactionitemmodel.h"
#include "scriptedprompts.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QUndoStack>

#include <memory>

// Drives a real window over a fixture script and checks that search, replace and reference lists
// agree with the document, the canvas, the knowledge-base tree and the undo stack. The window is
// given no document as an argument, so init loads the script and registers its root globally
// before a test builds one. The window is a local of its test and is therefore gone before cleanup
// clears that root and frees the document. Tests find widgets by object name and drive them with
// synthetic clicks, keys and signals, then compare the serialized document to see whether anything
// was written. The data-driven test calls the search function directly, without a window.
class TestScriptSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void replaceAllIsOneUndoStep();
    void oneByOneAndRowsShowTheirElement();
    void badPatternSaysWhy();
    void referencesOfNodeAndClass();
    void findOutsideFlow_data();
    void findOutsideFlow();
    void findBarGoesIntoTheOtherTabs();

private:
    // The window over the fixture, shown and settled.
    std::unique_ptr<TalvaneWidget> window();
    static QByteArray bytes();
    static void clickRow(QTreeWidget *list, int row);
    // Owned by this object: init loads a new copy for each test and cleanup frees it, while the
    // registered document root only points into it.
    JsonValue *m_doc = nullptr;
    std::unique_ptr<ScriptedPrompts> m_prompts;
};

void TestScriptSearch::initTestCase()
{
    // Resources linked in from a static library are not registered by themselves; this registers
    // the toolbar's before the first window is built.
    Q_INIT_RESOURCE(toolbar);
    TalvaneApp::setSettingsIdentity();
}

void TestScriptSearch::init()
{
    // The prompts object comes first so that it is already in place for whatever the test opens,
    // and it starts with empty queues in each test.
    m_prompts = std::make_unique<ScriptedPrompts>();
    setCurrentDisplayScale(1.0);
    QFile f(QStringLiteral(TALVANE_SOURCE_DIR "/tests/base/data/script_zh.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The loader is given pointer and length, so text only has to stay alive for this call.
    m_doc = loadFlowDocument(text.constData(), size_t(text.size())).document;
    QVERIFY(m_doc);
    setCurrentDocumentRoot(jv_object(m_doc));
}

void TestScriptSearch::cleanup()
{
    // The root is cleared before the free, so the global pointer never refers to freed memory.
    setCurrentDocumentRoot(nullptr);
    jv_free(m_doc);
    m_doc = nullptr;
    m_prompts.reset();
}

// Returns null when the window does not appear in time. QVERIFY cannot be used here because it
// expands to a plain return, so each caller checks the pointer itself.
std::unique_ptr<TalvaneWidget> TestScriptSearch::window()
{
    auto w = std::make_unique<TalvaneWidget>();
    w->resize(1000, 700);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    // Handles the events still queued after the window is exposed, so that a test starts from a
    // settled layout and focus.
    QTest::qWait(0);
    return w;
}

// Serializes the whole document, so equal results mean that no value anywhere in it changed. The
// text is copied into the array before the serializer's buffer is freed.
QByteArray TestScriptSearch::bytes()
{
    char *t = jv_serialize(currentDocument()->value());
    QByteArray out(t);
    jv_free_text(t);
    return out;
}

// Clicks the centre of a row the way a user would. The row must exist, since topLevelItem gives
// null for an index out of range.
void TestScriptSearch::clickRow(QTreeWidget *list, int row)
{
    // Scrolling comes first: the rectangle is in viewport coordinates, and a row outside the
    // visible part would give a point the click cannot hit.
    list->scrollToItem(list->topLevelItem(row));
    const QRect r = list->visualItemRect(list->topLevelItem(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

void TestScriptSearch::replaceAllIsOneUndoStep()
{
    auto w = window();
    QVERIFY(w);
    const QByteArray before = bytes();
    QUndoStack *stack = w->editHistory()->stack();
    const int steps = stack->count();

    // The shortcut is sent to the canvas rather than to the window, which shows that Ctrl+H works
    // while the flow view has the focus.
    auto *view = w->findChild<QGraphicsView *>("graphicsView_flow");
    view->setFocus();
    QTest::keyClick(view->viewport(), Qt::Key_H, Qt::ControlModifier);
    ReplaceDialog *dialog = w->scriptSearch()->replaceDialog();
    QVERIFY(dialog && dialog->isVisible());
    auto *find = dialog->findChild<QLineEdit *>("lineEdit_find");
    // Focus arrives through the event loop once the dialog is active, hence the retrying check.
    QTRY_VERIFY(find->hasFocus());
    // Chinese text arrives as an input method commits it: whole, not as key presses.
    find->insert(QStringLiteral("星河"));
    dialog->findChild<QLineEdit *>("lineEdit_replace")->insert(QStringLiteral("银河"));
    auto *list = dialog->findChild<QTreeWidget *>("treeWidget_matches");
    QCOMPARE(list->topLevelItemCount(), 18);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("F1"));
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("description"));
    // Column 3 previews the value as it would read after the replace, while the comparison that
    // follows shows the document is still untouched.
    QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("欢迎致电银河公司"));
    QCOMPARE(bytes(), before);

    // The property tree shows F1 meanwhile.
    QVERIFY(w->selection()->selectElement("F1"));
    QCOMPARE(w->selection()->currentModel()->index(0, 1).data().toString(),
             QStringLiteral("欢迎致电星河公司"));
    QTest::mouseClick(dialog->findChild<QPushButton *>("pushButton_replaceAll"), Qt::LeftButton);
    // All 18 replacements together add one step to the stack, so a single undo must take back the
    // lot.
    QCOMPARE(stack->count(), steps + 1);
    const JsonObject *flow = flowSection(currentDocumentRoot());
    QCOMPARE(QString::fromUtf8(jo_path_get_string(flow, "F1.description")),
             QStringLiteral("欢迎致电银河公司"));
    // The search text no longer occurs after the replace, so the open dialog has to search again
    // and end up empty. The retry leaves time for a refresh that comes through the event loop.
    QTRY_COMPARE(list->topLevelItemCount(), 0);
    QCOMPARE(dialog->findChild<QLabel *>("label_status")->text(), QStringLiteral("0处匹配"));
    // The canvas and the knowledge-base tree follow the owner's notices.
    QCOMPARE(w->scene()->node("F1")->description(), QStringLiteral("欢迎致电银河公司"));
    // F1 is not selected again after the replace; the property tree must pick up the new text by
    // itself.
    QCOMPARE(w->selection()->currentModel()->index(0, 1).data().toString(),
             QStringLiteral("欢迎致电银河公司"));
    QCOMPARE(w->kbModel()->index(1, 0).data().toString(), QStringLiteral("银河产品 [C1]"));

    w->editHistory()->undoAction()->trigger();
    // One undo restores the document byte for byte, not just the fields checked above.
    QCOMPARE(bytes(), before);
    QTRY_COMPARE(list->topLevelItemCount(), 18);
    w->editHistory()->redoAction()->trigger();
    // The flow section is looked up from the root again, so the check does not rely on the earlier
    // pointer surviving undo and redo.
    QCOMPARE(
        QString::fromUtf8(jo_path_get_string(flowSection(currentDocumentRoot()), "G1.description")),
        QStringLiteral("银河全局"));
}

void TestScriptSearch::oneByOneAndRowsShowTheirElement()
{
    auto w = window();
    QVERIFY(w);
    // The find box's text comes along.
    w->findChild<QLineEdit *>("lineEdit_find")->setText(QStringLiteral("星河"));
    w->scriptSearch()->replaceAction()->trigger();
    ReplaceDialog *dialog = w->scriptSearch()->replaceDialog();
    QCOMPARE(dialog->findChild<QLineEdit *>("lineEdit_find")->text(), QStringLiteral("星河"));
    // Unticking the synonym box leaves 15 rows, three fewer than the 18 that the same text gives
    // in replaceAllIsOneUndoStep.
    dialog->findChild<QCheckBox *>("checkBox_synonym")->setChecked(false);
    auto *list = dialog->findChild<QTreeWidget *>("treeWidget_matches");
    QCOMPARE(list->topLevelItemCount(), 15);

    clickRow(list, 6); // F1 -> F2 condition.text[1]
    QCOMPARE(list->topLevelItem(6)->text(1), QStringLiteral("condition.text[1]"));
    // A match in a link's condition must select the arrow, not one of its nodes. The cast below
    // gives null for any other item type, so it checks the kind of item as well.
    QList<QGraphicsItem *> selected = w->scene()->selectedItems();
    QCOMPARE(selected.size(), 1);
    auto *link = qgraphicsitem_cast<Arrow *>(selected.first());
    QVERIFY(link);
    QCOMPARE(link->targetNode()->nodeId(), QStringLiteral("F2"));

    clickRow(list, 13); // 知识库问题 P2 name
    QCOMPARE(list->topLevelItem(13)->text(0), QStringLiteral("知识库问题 P2"));
    auto *tabs = w->findChild<QTabWidget *>("tabWidget");
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("tab_kb"));
    auto *kbView = w->findChild<QTreeView *>("treeView_kb");
    // The static_cast is unchecked. It relies on the view's indexes carrying KBItemInfo pointers;
    // a proxy model between the view and the knowledge-base model would break it.
    QCOMPARE(static_cast<KBItemInfo *>(kbView->currentIndex().internalPointer())->id(),
             QStringLiteral("P2"));

    // "替换" changes the current row's value alone.
    const int steps = w->editHistory()->stack()->count();
    // Nothing was typed into the replacement box, so the match is replaced by empty text and only
    // "地址" is left of P2's name.
    QTest::mouseClick(dialog->findChild<QPushButton *>("pushButton_replace"), Qt::LeftButton);
    QCOMPARE(w->editHistory()->stack()->count(), steps + 1);
    QCOMPARE(QString::fromUtf8(
                 jo_path_get_string(jo_get_object(currentDocumentRoot(), "prompt"), "P2.name")),
             QStringLiteral("地址"));
    // One of the 15 rows is gone, and F1's description, which holds the same text, must be
    // unchanged.
    QTRY_COMPARE(list->topLevelItemCount(), 14);
    QCOMPARE(
        QString::fromUtf8(jo_path_get_string(flowSection(currentDocumentRoot()), "F1.description")),
        QStringLiteral("欢迎致电星河公司"));

    // The list is still usable after a single replace: a flow row leads back from the
    // knowledge-base tab to the flow tab.
    clickRow(list, 0);
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("tab_flow"));
    QCOMPARE(qgraphicsitem_cast<DiagramItem *>(w->scene()->selectedItems().value(0))->nodeId(),
             QStringLiteral("F1"));
}

void TestScriptSearch::badPatternSaysWhy()
{
    auto w = window();
    QVERIFY(w);
    w->scriptSearch()->openReplace();
    ReplaceDialog *dialog = w->scriptSearch()->replaceDialog();
    dialog->findChild<QCheckBox *>("checkBox_regex")->setChecked(true);
    auto *find = dialog->findChild<QLineEdit *>("lineEdit_find");
    // With the text inserted next, the pattern becomes "(星河", whose group is never closed, so it
    // cannot compile as a regular expression.
    QTest::keyClicks(find, QStringLiteral("("));
    find->insert(QStringLiteral("星河"));
    // Only the start of the message is compared, as the detail of the pattern error may follow it.
    QVERIFY(dialog->findChild<QLabel *>("label_status")
                ->text()
                .startsWith(QStringLiteral("正则表达式无效")));
    QVERIFY(!dialog->findChild<QPushButton *>("pushButton_replaceAll")->isEnabled());
    QCOMPARE(dialog->findChild<QTreeWidget *>("treeWidget_matches")->topLevelItemCount(), 0);
    // Enter in the boxes writes nothing: no button is the dialog's default.
    const QByteArray before = bytes();
    find->setText(QStringLiteral("星河"));
    dialog->findChild<QCheckBox *>("checkBox_regex")->setChecked(false);
    // The button must be enabled here, otherwise the unchanged document after Enter would prove
    // nothing. In a QDialog, Enter clicks a default or auto-default button even when a line edit
    // has the focus.
    QVERIFY(dialog->findChild<QPushButton *>("pushButton_replace")->isEnabled());
    QTest::keyClick(find, Qt::Key_Return);
    QCOMPARE(bytes(), before);
}

void TestScriptSearch::referencesOfNodeAndClass()
{
    auto w = window();
    QVERIFY(w);
    const QByteArray before = bytes();
    QVERIFY(w->selection()->selectElement("F2"));
    QVERIFY(w->itemMenu()->actions().contains(w->scriptSearch()->referencesAction()));
    // The action takes no argument and works on the current selection, so F2 has to be selected
    // first.
    w->scriptSearch()->referencesAction()->trigger();
    ReferenceListDialog *refs = w->scriptSearch()->referenceList();
    QVERIFY(refs && refs->isVisible());
    auto *list = refs->findChild<QTreeWidget *>("treeWidget_references");
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(0);
    // F2 is referred to in four ways: by a field of F1, by the link from F1, by F5 and by a
    // knowledge-base prompt. The comparison fixes their order too.
    QCOMPARE(rows, (QStringList{"F1 kbswitchflow", "F1 -> F2", "F5 globalflow",
                                "知识库问题 P1 switchflow"}));

    // A class's references, from the knowledge-base tree's menu.
    auto *tabs = w->findChild<QTabWidget *>("tabWidget");
    tabs->setCurrentWidget(w->findChild<QWidget *>("tab_kb"));
    auto *kbView = w->findChild<QTreeView *>("treeView_kb");
    const QModelIndex c1 = w->kbModel()->index(1, 0);
    QCOMPARE(static_cast<KBItemInfo *>(c1.internalPointer())->id(), QStringLiteral("C1"));
    // The choice is queued before the signal is emitted, because the menu is opened and answered
    // while the handler runs.
    m_prompts->menuChoices.enqueue(QStringLiteral("查找引用"));
    emit kbView->customContextMenuRequested(kbView->visualRect(c1).center());
    // This is the list widget found earlier, so the second lookup must refill the same dialog
    // instead of opening another; the four rows for F2 give way to one.
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("F1 kb"));
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("C1"));
    clickRow(list, 0);
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("tab_flow"));
    QCOMPARE(qgraphicsitem_cast<DiagramItem *>(w->scene()->selectedItems().value(0))->nodeId(),
             QStringLiteral("F1"));
    QCOMPARE(bytes(), before);
}

void TestScriptSearch::findOutsideFlow_data()
{
    QTest::addColumn<QString>("needle");
    QTest::addColumn<QStringList>("expected");

    // Expected entries are a kind letter and an id: C for a class, P for a prompt, S for a synonym
    // group. Their order counts as well.
    QTest::newRow("names, texts, group names and words")
        << "星河" << QStringList{"C:C1", "P:P1", "P:P2", "S:肯定", "S:星河"};
    QTest::newRow("file names, any case") << "WAV" << QStringList{"P:P1"};
    QTest::newRow("keywords under the older key") << "地址" << QStringList{"P:P2"};
    // The keyword is matched as plain text with its "w." prefix, so the prompt is found and no
    // synonym group is.
    QTest::newRow("a keyword naming a group") << "w.不存在" << QStringList{"P:P3"};
    QTest::newRow("a class description") << "产品问答" << QStringList{"C:C1"};
    QTest::newRow("the prompts' flow switch") << "F9" << QStringList{"P:P3"};
    // A lower-case needle finds the id C2, so case is ignored for ids as well.
    QTest::newRow("ids") << "c2" << QStringList{"C:C2"};
    // The needle includes the quotes that surround a key in JSON text, so a search over the
    // serialized document instead of its values could be caught here.
    QTest::newRow("counts are no text") << "\"ref\"" << QStringList();
    // Every string contains the empty string, so without special treatment this row would return
    // everything.
    QTest::newRow("empty") << "" << QStringList();
}

void TestScriptSearch::findOutsideFlow()
{
    QFETCH(QString, needle);
    QFETCH(QStringList, expected);
    QStringList got;
    // The leading :: is needed: the test slot has the same name and would otherwise hide the free
    // function.
    for (const ScriptMatch &m : ::findOutsideFlow(currentDocumentRoot(), needle)) {
        const char *kind = m.place == LintPlace::KbClass    ? "C:"
                           : m.place == LintPlace::KbPrompt ? "P:"
                                                            : "S:";
        got << kind + QString::fromUtf8(m.id);
    }
    QCOMPARE(got, expected);
}

// After the flow's matches, Enter goes to the knowledge base's in its tab and to a synonym
// group's list of references.
void TestScriptSearch::findBarGoesIntoTheOtherTabs()
{
    auto w = window();
    QVERIFY(w);
    QLineEdit *box = w->findBar()->box();
    auto *count = w->findChild<QLabel *>("label_find_count");
    auto *tabs = w->findChild<QTabWidget *>("tabWidget");
    auto *kbView = w->findChild<QTreeView *>("treeView_kb");

    box->setFocus();
    box->setText(QStringLiteral("星河地址"));
    // The total is known as soon as the text is set, while the position stays 0 until the first
    // Enter.
    QCOMPARE(count->text(), QStringLiteral("0/1"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(count->text(), QStringLiteral("1/1"));
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("tab_kb"));
    QCOMPARE(static_cast<KBItemInfo *>(kbView->currentIndex().internalPointer())->id(),
             QStringLiteral("P2"));
    // The box went with the flow tab; the find key brings both back.
    QTRY_VERIFY(kbView->hasFocus());
    QTest::keyClick(kbView, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(box->hasFocus());
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("tab_flow"));

    box->setText(QStringLiteral("肯定"));
    // The three stops, in order, are an arrow on the canvas, prompt P1 and the synonym group. The
    // total counts them all before any tab is left.
    QCOMPARE(count->text(), QStringLiteral("0/3"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("tab_flow"));
    QVERIFY(qgraphicsitem_cast<Arrow *>(w->scene()->selectedItems().value(0)));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(count->text(), QStringLiteral("2/3"));
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("tab_kb"));
    QCOMPARE(static_cast<KBItemInfo *>(kbView->currentIndex().internalPointer())->id(),
             QStringLiteral("P1"));
    // Leaving the tab and coming back with the find key must keep the position: the next Enter
    // goes on to 3/3 instead of starting over.
    QTest::keyClick(kbView, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(box->hasFocus());
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(count->text(), QStringLiteral("3/3"));
    // The third stop opens the reference list, which here holds two references to the group.
    ReferenceListDialog *refs = w->scriptSearch()->referenceList();
    QVERIFY(refs && refs->isVisible());
    QCOMPARE(refs->references().size(), size_t(2));
    QVERIFY(refs->findChild<QLabel *>("label_title")
                ->text()
                .startsWith(QStringLiteral("同义词组 肯定 的引用")));
    // Shift+Enter goes back across the tabs.
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(count->text(), QStringLiteral("2/3"));
}

// Supplies main with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is declared in a source file, and its generated code needs that declaration
// first.
QTEST_MAIN(TestScriptSearch)
#include "tst_scriptsearch.moc"
