/*
 * Tests a delegate that picks its editor from a row's descriptor map: a combo box, one with a file
 * button, a multi-line text field or a list editor. init() parses a small JSON document, makes it
 * the current one and shows a model built on the descriptor lists in a tree view. Tests open
 * editors through openEditor() and follow the edit through delegate and model into the document
 * under flow.F1. Combo boxes and text fields write on each change, the list editor when it is
 * confirmed. ScriptedPrompts answers the file dialog and records how it was called.
 */
#include "base/documentaccess.h"
#include "base/propertydescriptor.h"
#include "model/json.h"
#include "properties/dynamiceditdelegate.h"
#include "properties/flowactionitemmodel.h"
#include "properties/listeditwidget.h"
#include "scriptedprompts.h"

#include <QComboBox>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>
#include <memory>

namespace {

// The enumerators are the row numbers of the list nodeRows() returns, so a row added or moved in
// one must be added or moved in the other.
enum Row {
    RowDescription,
    RowId,
    RowMode,
    RowLlm,
    RowPlain,
    RowFile,
    RowMasked,
    RowPrompt,
    RowPlaybacks,
    RowNoMatch,
    RowKb,
};

// Outlives the single test and is not reset by init(); a test that depends on its content has to
// set it first.
QStringList g_kbClasses;

// The descriptor holds a pointer to this function, not its result, so a change to g_kbClasses is
// seen at the next call.
QStringList kbCandidates()
{
    return g_kbClasses;
}

// The extra entries go in last and replace a base entry with the same key.
QVariantMap prop(const QString &display, const QVariant &value, const QString &name,
                 const QVariantMap &extra = {})
{
    QVariantMap d{{"display", display}, {"value", value}, {"name", name}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        d.insert(it.key(), it.value());
    return d;
}

// One row for each kind of descriptor the tests need. The "普通" row is written out by hand because
// prop() would give it a name key, and the row has to lack one.
QList<QVariantMap> nodeRows()
{
    // A candidate is the stored value, a bar and the label: "1|1:YES" stores "1" and shows
    // "1:YES".
    const QStringList yesNo{"0|0:NO", "1|1:YES"};
    return {
        prop("描述", "old", "description"),
        prop("ID", "F1", QString(), {{"readonly", true}}),
        prop("模式", "1", "mode", {{"candidate", yesNo}, {"editable", false}}),
        prop("大模型匹配", "7", "largemodel",
             {{"candidate", QStringList{"0|0:禁用大模型匹配", "1|1:文本输入分支"}},
              {"editable", true}}),
        QVariantMap{{"display", "普通"}, {"value", "2"}},
        prop("文件", "", "file",
             {{"selectable", true}, {"editable", true}, {"filter", "wave file (*.wav)"}}),
        prop("掩码", "", "masked", {{"editable", true}, {"inputmask", "999"}}),
        prop("大模型Prompt", "", "largemodel_prompt", {{"inputtype", "multiline"}}),
        prop("放音", QStringList{"a", "b"}, "playbacks",
             {{"inputtype", "array"}, {"tool_f", true}, {"candidate", QStringList{"x|X"}}}),
        prop("未匹配", "2", "nomatch", {{"candidate", yesNo}}),
        prop("知识库", "", "kb", {{"candidate", candidateProviderVariant(&kbCandidates)}}),
    };
}

// Maps a null result to a visible marker, so a missing string cannot be mistaken for an empty one
// and shows up clearly in a failed comparison.
QString stringAt(JsonObject *obj, const char *path)
{
    const char *s = jo_path_get_string(obj, path);
    return s == nullptr ? QStringLiteral("<none>") : QString::fromUtf8(s);
}

QStringList comboTexts(const QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out.append(combo->itemText(i));
    return out;
}

} // namespace

class TestDynamicEditDelegate : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void choiceShowsLabelsAndStoresValue();
    void choiceItems_data();
    void choiceItems();
    void unmatchedValueSelectsNothing();
    void editableChoiceCommitsEachKeystroke();
    void descriptorWithoutCandidates();
    void providerIsCalledOnEachOpen();
    void fileButton_data();
    void fileButton();
    void inputMaskOnlyWhenEditable();
    void multilineCoversRowsBelow();
    void listEditorOpensBelowCell();
    void listEditorOpensAboveNearBottom();
    void openEditorFollowsTheModel_data();
    void openEditorFollowsTheModel();
    void readonlyRowHasNoEditor();

private:
    // Returns null when the cell opened no editor. The parent is needed only for rows below a
    // top-level row, such as the argument fields.
    QWidget *openEditor(int row, const QModelIndex &parent = QModelIndex());
    QModelIndex valueIndex(int row) const { return m_model->index(row, 1); }

    // Owned by the test and released with jv_free() in cleanup(). m_root points into it and must
    // not be used after that.
    JsonValue *m_doc = nullptr;
    JsonObject *m_root = nullptr;
    std::unique_ptr<QGraphicsScene> m_scene;
    QGraphicsRectItem *m_item = nullptr; // owned by the scene
    // The model is given pointers to these two lists, so they must outlive it. Tests also change
    // values in place here before they open an editor.
    QList<QVariantMap> m_nodeProps;
    QList<QVariantMap> m_argProps;
    std::unique_ptr<FlowActionItemModel> m_model;
    std::unique_ptr<QTreeView> m_view;
    std::unique_ptr<ScriptedPrompts> m_prompts;
};

void TestDynamicEditDelegate::init()
{
    // The node starts with nothing but its action, so a path such as flow.F1.mode exists only once
    // an edit has been written. The tests rely on this to show that opening an editor writes
    // nothing.
    m_doc = jv_parse(R"({"flow": {"F1": {"action": "cti_play_and_detect_speech"}}})");
    QVERIFY(m_doc != nullptr);
    m_root = jv_object(m_doc);
    setCurrentDocumentRoot(m_root);
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_scene = std::make_unique<QGraphicsScene>();
    m_item = m_scene->addRect(0, 0, 100, 50);
    m_nodeProps = nodeRows();
    m_argProps = {prop("字段0", "1", QString()), prop("字段1", "", QString())};
    m_model = std::make_unique<FlowActionItemModel>(&m_nodeProps, &m_argProps, m_item);
    m_view = std::make_unique<QTreeView>();
    // Parented to the view, which does not own the delegates set on it.
    m_view->setItemDelegateForColumn(1, new DynamicEditDelegate(m_view.get()));
    m_view->setModel(m_model.get());
    m_view->expandAll();
    // Tall enough for the list editor to fit below its cell; listEditorOpensAboveNearBottom()
    // shrinks the view to get the opposite case.
    m_view->resize(500, 800);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
}

void TestDynamicEditDelegate::cleanup()
{
    // Users go before what they use: the view before the model, and the model before the scene
    // that owns its item. The current root is cleared before the document is freed, so it does not
    // stay behind as a dangling pointer.
    m_view.reset();
    m_model.reset();
    m_scene.reset();
    m_prompts.reset();
    setCurrentDocumentRoot(nullptr);
    jv_free(m_doc);
    m_doc = nullptr;
}

// Opens the value cell's editor the way a user does: select the row, press F2.
QWidget *TestDynamicEditDelegate::openEditor(int row, const QModelIndex &parent)
{
    const QModelIndex index = m_model->index(row, 1, parent);
    m_view->setCurrentIndex(index);
    QTest::keyClick(m_view->viewport(), Qt::Key_F2);
    return m_view->indexWidget(index);
}

void TestDynamicEditDelegate::choiceShowsLabelsAndStoresValue()
{
    QWidget *editor = openEditor(RowMode);
    QVERIFY(editor != nullptr);
    auto *combo = editor->findChild<QComboBox *>();
    QVERIFY(combo != nullptr);
    QVERIFY(!combo->isEditable());
    // The row's value is "1"; the combo box has a fixed list, so it shows the label that belongs
    // to that value.
    QCOMPARE(combo->currentText(), QStringLiteral("1:YES"));
    QCOMPARE(combo->currentIndex(), 1);
    // Filling the editor commits nothing.
    QVERIFY(!jo_path_has(m_root, "flow.F1.mode"));
    // The view gives focus to the editor widget, which is only a container here; the proxy passes
    // it on to the combo box so that keys work at once.
    QCOMPARE(editor->focusProxy(), combo);

    // One step up from index 1 to 0 commits without leaving the cell, and what is written is the
    // value "0", not the label "0:NO".
    QTest::keyClick(combo, Qt::Key_Up);
    QCOMPARE(combo->currentText(), QStringLiteral("0:NO"));
    QCOMPARE(stringAt(m_root, "flow.F1.mode"), QStringLiteral("0"));
    QCOMPARE(valueIndex(RowMode).data().toString(), QStringLiteral("0"));
}

void TestDynamicEditDelegate::choiceItems_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("tips");
    QTest::newRow("labels when not editable")
        << int(RowMode) << QStringList{"0:NO", "1:YES"} << QStringList{"0:NO", "1:YES"};
    // In an editable combo box the text itself is what gets stored, so the entries show bare
    // values and the labels move to the tool tips.
    QTest::newRow("values when editable") << int(RowLlm) << QStringList{"0", "1"}
                                          << QStringList{"0:禁用大模型匹配", "1:文本输入分支"};
}

void TestDynamicEditDelegate::choiceItems()
{
    QFETCH(int, row);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, tips);
    QWidget *editor = openEditor(row);
    QVERIFY(editor != nullptr);
    auto *combo = editor->findChild<QComboBox *>();
    QVERIFY(combo != nullptr);
    QCOMPARE(comboTexts(combo), texts);
    for (int i = 0; i < combo->count(); ++i) {
        QCOMPARE(combo->itemData(i, Qt::ToolTipRole).toString(), tips.at(i));
        // The candidates of both tested rows are numbered from 0, so the stored value of entry i
        // is i as text.
        QCOMPARE(combo->itemData(i, Qt::UserRole).toString(), QString::number(i));
    }
}

void TestDynamicEditDelegate::unmatchedValueSelectsNothing()
{
    QWidget *editor = openEditor(RowNoMatch);
    QVERIFY(editor != nullptr);
    auto *combo = editor->findChild<QComboBox *>();
    // The row holds "2" but offers only 0 and 1. Falling back to the first entry would turn "2"
    // into "0" as soon as the cell is left.
    QCOMPARE(combo->currentIndex(), -1);
    // Leaving the cell commits the editor; with no item current nothing is written.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      m_view->visualRect(valueIndex(RowPlain)).center());
    QTRY_VERIFY(m_view->indexWidget(valueIndex(RowNoMatch)) == nullptr);
    QVERIFY(!jo_path_has(m_root, "flow.F1.nomatch"));
    QCOMPARE(valueIndex(RowNoMatch).data().toString(), QStringLiteral("2"));
}

void TestDynamicEditDelegate::editableChoiceCommitsEachKeystroke()
{
    QWidget *editor = openEditor(RowLlm);
    QVERIFY(editor != nullptr);
    auto *combo = editor->findChild<QComboBox *>();
    QVERIFY(combo->isEditable());
    QCOMPARE(combo->currentText(), QStringLiteral("7"));
    QVERIFY(!jo_path_has(m_root, "flow.F1.largemodel"));

    // The selection makes the first key replace "7". The second key must then land behind the "1":
    // if the commit had moved the cursor to the start, the result would be "51" and not "15".
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), "1");
    QCOMPARE(stringAt(m_root, "flow.F1.largemodel"), QStringLiteral("1"));
    QTest::keyClicks(combo->lineEdit(), "5");
    QCOMPARE(stringAt(m_root, "flow.F1.largemodel"), QStringLiteral("15"));
    QCOMPARE(valueIndex(RowLlm).data().toString(), QStringLiteral("15"));
}

void TestDynamicEditDelegate::descriptorWithoutCandidates()
{
    // This descriptor has neither a name nor a readonly or editable key: the cell can still be
    // edited, but the combo box has a fixed, empty list.
    QVERIFY(m_model->flags(valueIndex(RowPlain)) & Qt::ItemIsEditable);
    QWidget *editor = openEditor(RowPlain);
    QVERIFY(editor != nullptr);
    // The multi-line and list editors carry "multiline" and "array" in this property; a plain
    // choice leaves it empty.
    QVERIFY(editor->property("inputtype").toString().isEmpty());
    auto *combo = editor->findChild<QComboBox *>();
    QVERIFY(combo != nullptr);
    QCOMPARE(combo->count(), 0);
    QVERIFY(!combo->isEditable());
    QVERIFY(editor->findChild<QToolButton *>() == nullptr);
}

void TestDynamicEditDelegate::providerIsCalledOnEachOpen()
{
    g_kbClasses = QStringList{"", "C1|C1:售前"};
    QWidget *editor = openEditor(RowKb);
    QVERIFY(editor != nullptr);
    QCOMPARE(comboTexts(editor->findChild<QComboBox *>()), (QStringList{"", "C1:售前"}));
    // Escape closes the editor. It has to be gone before the cell is opened again, or the second
    // check could look at the old widget.
    QTest::keyClick(editor->findChild<QComboBox *>(), Qt::Key_Escape);
    QTRY_VERIFY(m_view->indexWidget(valueIndex(RowKb)) == nullptr);

    // A candidate list kept from the first open would still have two entries here.
    g_kbClasses = QStringList{};
    editor = openEditor(RowKb);
    QVERIFY(editor != nullptr);
    QCOMPARE(editor->findChild<QComboBox *>()->count(), 0);
}

void TestDynamicEditDelegate::fileButton_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("text");
    // Only the file name is kept, without its directories: "C:/v/a.wav" becomes "a.wav".
    QTest::newRow("chosen file") << "C:/v/a.wav"
                                 << "a.wav";
    QTest::newRow("unix path") << "/tmp/voice/欢迎.wav"
                               << "欢迎.wav";
    QTest::newRow("cancelled") << ""
                               << "";
}

void TestDynamicEditDelegate::fileButton()
{
    QFETCH(QString, chosen);
    QFETCH(QString, text);
    // The model reads this list through its pointer, so the change counts as long as it is made
    // before the editor opens.
    m_nodeProps[RowFile][QStringLiteral("value")] = QStringLiteral("old.wav");
    QWidget *editor = openEditor(RowFile);
    QVERIFY(editor != nullptr);
    auto *combo = editor->findChild<QComboBox *>();
    auto *button = editor->findChild<QToolButton *>();
    QVERIFY(button != nullptr);
    QCOMPARE(button->text(), QStringLiteral("..."));
    // Clicking the button leaves the focus with the combo box, inside the same editor.
    QCOMPARE(button->focusProxy(), combo);
    QCOMPARE(combo->currentText(), QStringLiteral("old.wav"));

    // The answer must be queued before the click, because the click asks for the file right away.
    m_prompts->files.enqueue(chosen);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_prompts->kinds(), QStringList{"openFile"});
    const ScriptedPrompts::Call &call = m_prompts->calls.at(0);
    QVERIFY(!call.hasParent);
    QCOMPARE(call.caption, QString());
    QCOMPARE(call.dir, QString());
    // The descriptor's filter arrives in the text field of the recorded call, while parent,
    // caption and directory are left unset.
    QCOMPARE(call.text, QStringLiteral("wave file (*.wav)"));
    QCOMPARE(combo->currentText(), text);
    // Text filled in by the button is committed like typed text, without leaving the cell.
    QCOMPARE(stringAt(m_root, "flow.F1.file"), text);
}

void TestDynamicEditDelegate::inputMaskOnlyWhenEditable()
{
    QWidget *editor = openEditor(RowMasked);
    QVERIFY(editor != nullptr);
    auto *combo = editor->findChild<QComboBox *>();
    QVERIFY(combo->lineEdit() != nullptr);
    QCOMPARE(combo->lineEdit()->inputMask(), QStringLiteral("999"));
    // With a mask the cursor position decides which place a digit fills, so typing starts from the
    // first one. The mask takes digits only: of "12a3" the "a" is dropped and "123" is stored.
    QTest::keyClick(combo->lineEdit(), Qt::Key_Home);
    QTest::keyClicks(combo->lineEdit(), "12a3");
    QCOMPARE(stringAt(m_root, "flow.F1.masked"), QStringLiteral("123"));
}

void TestDynamicEditDelegate::multilineCoversRowsBelow()
{
    m_nodeProps[RowPrompt][QStringLiteral("value")] = QStringLiteral("你好");
    QWidget *editor = openEditor(RowPrompt);
    QVERIFY(editor != nullptr);
    auto *edit = qobject_cast<QPlainTextEdit *>(editor);
    QVERIFY(edit != nullptr);
    QCOMPARE(edit->property("inputtype").toString(), QStringLiteral("multiline"));
    QCOMPARE(edit->toPlainText(), QStringLiteral("你好"));
    QVERIFY(!jo_path_has(m_root, "flow.F1.largemodel_prompt"));
    const QRect cell = m_view->visualRect(valueIndex(RowPrompt));
    // The editor keeps a fixed height of 200 pixels from the top left of its cell, and the last
    // check makes sure it reaches past the whole next row.
    QCOMPARE(edit->height(), 200);
    QCOMPARE(edit->pos(), cell.topLeft());
    QVERIFY(edit->geometry().bottom() > cell.bottom() + cell.height());

    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_A);
    QCOMPARE(stringAt(m_root, "flow.F1.largemodel_prompt"), QStringLiteral("你好a"));
    // Return must insert a line break and leave the editor open; the "b" typed next shows that it
    // still takes input.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_B);
    QCOMPARE(stringAt(m_root, "flow.F1.largemodel_prompt"), QStringLiteral("你好a\nb"));
}

void TestDynamicEditDelegate::listEditorOpensBelowCell()
{
    QWidget *editor = openEditor(RowPlaybacks);
    auto *list = qobject_cast<ListEditWidget *>(editor);
    QVERIFY(list != nullptr);
    QCOMPARE(list->property("inputtype").toString(), QStringLiteral("array"));
    const QRect cell = m_view->visualRect(valueIndex(RowPlaybacks));
    QCOMPARE(list->pos(), QPoint(cell.left(), cell.bottom()));
    QCOMPARE(list->width(), cell.width());
    // isHidden() asks for the widget's own hidden state, so the answer does not depend on whether
    // its parents are shown.
    QVERIFY(!list->findChild<QToolButton *>("toolButton_file")->isHidden());
    QVERIFY(list->findChild<QToolButton *>("toolButton_word")->isHidden());
    QVERIFY(!list->findChild<QToolButton *>("toolButton_help")->isHidden());
    auto *entries = list->findChild<QListWidget *>("listWidget");
    QCOMPARE(entries->count(), 2);

    // Confirming writes the list into the document; nothing was written while editing.
    QVERIFY(!jo_path_has(m_root, "flow.F1.playbacks"));
    // No entry is current yet, so this click removes nothing. The second one, with row 0 current,
    // removes "a" and leaves "b" as the only entry.
    QTest::mouseClick(list->findChild<QToolButton *>("toolButton_del"), Qt::LeftButton);
    entries->setCurrentRow(0);
    QTest::mouseClick(list->findChild<QToolButton *>("toolButton_del"), Qt::LeftButton);
    QTest::mouseClick(list->findChild<QToolButton *>("toolButton_ok"), Qt::LeftButton);
    QTRY_VERIFY(m_view->indexWidget(valueIndex(RowPlaybacks)) == nullptr);
    JsonArray *arr = jo_path_get_array(m_root, "flow.F1.playbacks");
    QCOMPARE(ja_count(arr), 1u);
    QCOMPARE(QString::fromUtf8(ja_get_string(arr, 0)), QStringLiteral("b"));
    // Neither the deletions nor the confirmation asked the user anything.
    QVERIFY(m_prompts->calls.isEmpty());
}

void TestDynamicEditDelegate::listEditorOpensAboveNearBottom()
{
    const QRect cellBefore = m_view->visualRect(valueIndex(RowPlaybacks));
    // Leave less room below the cell than the editor needs.
    m_view->resize(500,
                   cellBefore.bottom() + 60 + (m_view->height() - m_view->viewport()->height()));
    // The height added for the frame and header cancels out, which leaves exactly 60 pixels of
    // viewport below the cell.
    QTRY_COMPARE(m_view->viewport()->height(), cellBefore.bottom() + 60);
    QWidget *editor = openEditor(RowPlaybacks);
    QVERIFY(editor != nullptr);
    // Read again after opening, since making the cell current may scroll the view.
    const QRect cell = m_view->visualRect(valueIndex(RowPlaybacks));
    const int hint = editor->sizeHint().height();
    // Makes sure the case is a real one: an editor of 60 pixels or less would fit below the cell
    // and prove nothing.
    QVERIFY(hint > 60);
    // The editor's bottom edge meets the top of the cell: with a hint of 150 and a cell top of 400
    // it would start at 250.
    QCOMPARE(editor->pos(), QPoint(cell.left(), cell.top() - hint));
    QCOMPARE(editor->width(), cell.width());
}

void TestDynamicEditDelegate::openEditorFollowsTheModel_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("newValue"); // empty: not changed from elsewhere
    QTest::newRow("multiline") << int(RowPrompt) << QStringLiteral("新的提示");
    QTest::newRow("editable choice") << int(RowLlm) << QStringLiteral("1");
    QTest::newRow("list") << int(RowPlaybacks) << QString();
}

// The model announces each commit of an open editor, and the view hands the value back: an
// editor that holds it keeps its text, its cursor and its entries. A value set from elsewhere
// reaches the open editor.
void TestDynamicEditDelegate::openEditorFollowsTheModel()
{
    QFETCH(int, row);
    QFETCH(QString, newValue);
    // Both texts have two characters, so cursor position 1 is neither the start nor the end.
    m_nodeProps[RowPrompt][QStringLiteral("value")] = QStringLiteral("你好");
    m_nodeProps[RowLlm][QStringLiteral("value")] = QStringLiteral("17");
    QWidget *editor = openEditor(row);
    QVERIFY(editor != nullptr);
    // The row decides which of these pointers is set: the text field, the combo box or the list.
    // The checks below skip the null ones.
    auto *text = qobject_cast<QPlainTextEdit *>(editor);
    auto *combo = editor->findChild<QComboBox *>();
    auto *entries = editor->findChild<QListWidget *>(QStringLiteral("listWidget"));
    // Filling an editor puts a text's cursor at its start or end, and the list's current entry
    // nowhere: these positions are none of those.
    if (text != nullptr) {
        QTextCursor cursor = text->textCursor();
        cursor.setPosition(1);
        text->setTextCursor(cursor);
    }
    if (combo != nullptr)
        combo->lineEdit()->setCursorPosition(1);
    if (entries != nullptr)
        entries->setCurrentRow(1);

    // Hands the editor the value it already holds, as the view does after a commit. Refilling it
    // would lose the cursor position or the current entry set above.
    m_view->itemDelegateForColumn(1)->setEditorData(editor, valueIndex(row));
    if (text != nullptr) {
        QCOMPARE(text->toPlainText(), QStringLiteral("你好"));
        QCOMPARE(text->textCursor().position(), 1);
    }
    if (combo != nullptr) {
        QCOMPARE(combo->currentText(), QStringLiteral("17"));
        QCOMPARE(combo->lineEdit()->cursorPosition(), 1);
    }
    if (entries != nullptr) {
        QCOMPARE(entries->count(), 2);
        QCOMPARE(entries->currentRow(), 1);
    }
    QVERIFY(m_prompts->calls.isEmpty());

    if (newValue.isEmpty())
        return;
    QVERIFY(m_model->setData(valueIndex(row), newValue));
    // The same widget must still be open, so the new value reached it without the editor being
    // closed and reopened.
    QCOMPARE(m_view->indexWidget(valueIndex(row)), editor);
    // The list row has returned above, so the combo box is set whenever the text field is not.
    QCOMPARE(text != nullptr ? text->toPlainText() : combo->currentText(), newValue);
}

void TestDynamicEditDelegate::readonlyRowHasNoEditor()
{
    QVERIFY(openEditor(RowId) == nullptr);
    // The row after the last node property is the parent of the argument fields and cannot be
    // edited itself.
    QVERIFY(openEditor(m_nodeProps.size()) == nullptr);
    // Argument fields edit like any choice and recompose the argument string.
    QWidget *editor = openEditor(1, m_model->index(m_nodeProps.size(), 0));
    QVERIFY(editor != nullptr);
    QCOMPARE(editor->findChild<QComboBox *>()->count(), 0);
}

QTEST_MAIN(TestDynamicEditDelegate)
#include "tst_dynamiceditdelegate.moc"
