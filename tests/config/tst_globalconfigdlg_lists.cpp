// The two lists of the global configuration dialog, driven through their object names offscreen:
// the synonym groups of the "NLP" page and the intent categories of the "分类" page.

#include "base/documentaccess.h"
#include "base/scriptdocument.h"
#include "config/globalconfigdlg.h"
#include "model/flowdoc.h"
#include "model/json.h"
#include "properties/comboboxdelegate.h"
#include "scriptedprompts.h"
#include "testdocument.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {

QByteArray compact(const JsonValue *v)
{
    char *t = jv_serialize(v);
    const QByteArray out = t ? QByteArray(t) : QByteArray("<none>");
    jv_free_text(t);
    return out;
}

// The tree as text: "group[word,word] group[]" or, for categories, one cell list per row.
QString synonymTree(const QTreeWidget *tree)
{
    // Reads column 0 only, in tree order. Empty words show through the commas: a cleared first
    // word before "y" gives "a[,y]", and "x" followed by two empty words gives "a[x,,]". A single
    // empty word and no word at all both give "a[]".
    QStringList groups;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *g = tree->topLevelItem(i);
        QStringList words;
        for (int j = 0; j < g->childCount(); ++j)
            words << g->child(j)->text(0);
        groups << g->text(0) + QLatin1Char('[') + words.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    return groups.join(QLatin1Char(' '));
}

// Joins the four columns of a row with "|" and indents a rule by two spaces under its category.
// Cells the page leaves blank still count, so a category named A with id 1 reads "A|||1". There is
// no newline after the last row, which the expected strings have to follow.
QString classifyTree(const QTreeWidget *tree)
{
    QStringList rows;
    auto cells = [](const QTreeWidgetItem *item) {
        QStringList c;
        for (int i = 0; i < 4; ++i)
            c << item->text(i);
        return c.join(QLatin1Char('|'));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *category = tree->topLevelItem(i);
        rows << cells(category);
        for (int j = 0; j < category->childCount(); ++j)
            rows << QStringLiteral("  ") + cells(category->child(j));
    }
    return rows.join(QLatin1Char('\n'));
}

// The tests compare flags for equality with this value. A tree item left with Qt's default flags
// fails, because those also allow dragging, dropping and checking and do not allow editing.
constexpr Qt::ItemFlags kItemFlags = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;

} // namespace

// A test here loads a JSON text with open(), works the widgets as a user would, then accepts or
// rejects the dialog and reads the document back through section(). A slot ending in _data fills
// the table for the slot of the same name. Qt Test runs init() and cleanup() around every table
// row as well, so rows share no document, dialog or recorded messages.
class TestGlobalConfigLists : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void synonymsLoad();
    void synonymWriteBackAtOpening_data();
    void synonymWriteBackAtOpening();
    void addGroup();
    void addGroupRefused_data();
    void addGroupRefused();
    void addWord();
    void addWordRefused();
    void addWordWithoutCurrentItem();
    void deleteGroupThenCancel();
    void deleteGroupThenAccept();
    void deleteWord_data();
    void deleteWord();
    void clearedWordSavedEmpty();
    void renameGroup();
    void renameGroupCollision_data();
    void renameGroupCollision();
    void renameRewritesReferences_data();
    void renameRewritesReferences();
    void undecodableBytesKept_data();
    void undecodableBytesKept();
    void synonymModelSound();

    void categoriesLoad();
    void olderCategoryLayout();
    void addCategory();
    void addRule_data();
    void addRule();
    void deleteCategoryAndRule();
    void editRuleCells();
    void categoriesSaved();
    void emptyTreeSavesEmptyArray();
    void cancelKeepsCategories();
    void categoriesRewrittenOnlyWhenEdited_data();
    void categoriesRewrittenOnlyWhenEdited();

private:
    void open(const QByteArray &json);
    template <class T> T *child(const char *name)
    {
        // Widgets are found by object name at run time, so renaming one in the dialog still
        // compiles and shows up only as this warning and a null result. The type has to match too:
        // a QPushButton is not found when a QToolButton is asked for.
        T *w = m_dlg->findChild<T *>(QLatin1String(name));
        if (!w)
            qWarning("no widget %s", name);
        return w;
    }
    QTreeWidget *synonyms() { return child<QTreeWidget>("treeWidget_synonym"); }
    QTreeWidget *categories() { return child<QTreeWidget>("treeWidget_classify"); }
    void click(const char *button)
    {
        // Works for tool buttons only. The dialog's cancel button is a QPushButton and is clicked
        // directly in deleteGroupThenCancel().
        QTest::mouseClick(child<QToolButton>(button), Qt::LeftButton);
    }
    // Renames item as the user does: its editor opened, the text typed, Return pressed.
    void editText(QTreeWidget *tree, QTreeWidgetItem *item, int column, const QString &text);
    // Reads a top-level member from the document, not from the dialog's trees, so before accept()
    // it still shows the old content. The result is compared as text, which makes the order of
    // members and the form of numbers count.
    QByteArray section(const char *name) const { return compact(jo_get_value(root(), name)); }
    JsonObject *root() const { return m_doc->root(); }

    // Declared so that destruction in reverse order matches cleanup(): the listener goes first,
    // then the dialog, then the document it edits, and the prompts last.
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<TestDocument> m_doc;
    std::unique_ptr<GlobalConfigDlg> m_dlg;
    // The units the document's owner announced written since open(), as "section/name".
    QStringList m_written;
    // Serves only as the context object of the connection made in open(). Destroying it
    // disconnects the lambda, which holds a pointer to this test object.
    std::unique_ptr<QObject> m_listener;
};

void TestGlobalConfigLists::init()
{
    // A new recorder for each test or table row, in place before any dialog is built. Messages
    // raised while the dialog loads its data are therefore counted too, and the count starts from
    // zero.
    m_prompts = std::make_unique<ScriptedPrompts>();
}

void TestGlobalConfigLists::cleanup()
{
    // The listener goes first so that nothing announced during teardown reaches m_written. The
    // dialog goes before the document it works on, and the prompts outlive the dialog.
    m_listener.reset();
    m_dlg.reset();
    m_doc.reset();
    m_prompts.reset();
}

void TestGlobalConfigLists::open(const QByteArray &json)
{
    // An earlier dialog has to be gone before the assignment below destroys the document it was
    // built on.
    m_dlg.reset();
    m_doc = std::make_unique<TestDocument>(json.constData());
    QVERIFY(m_doc->root());
    m_written.clear();
    m_listener = std::make_unique<QObject>();
    // Connected between creating the document and creating the dialog. The dialog may write to the
    // document while it is being constructed, and synonymWriteBackAtOpening() counts on those
    // writes being recorded.
    connect(currentDocument(), &ScriptDocument::changed, m_listener.get(),
            [this](const std::vector<DocChange> &changes) {
                for (const DocChange &c : changes)
                    m_written << QString::fromStdString(c.unit.section + "/" + c.unit.name);
            });
    m_dlg = std::make_unique<GlobalConfigDlg>();
    m_dlg->show();
    // Focus checks and cell editors need a window that is really on screen, also with the
    // offscreen platform.
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
}

void TestGlobalConfigLists::editText(QTreeWidget *tree, QTreeWidgetItem *item, int column,
                                     const QString &text)
{
    // The tab widget accepts only one of its own pages here. A tree that sits inside "groupBox" is
    // one level deeper than a tree placed straight on its page, so the page is the grandparent in
    // one case and the parent in the other.
    tree->window()->findChild<QTabWidget *>()->setCurrentWidget(
        tree->parentWidget()->objectName() == QLatin1String("groupBox")
            ? tree->parentWidget()->parentWidget()
            : tree->parentWidget());
    // The item is made current first because the editor is looked up through currentIndex() after
    // editItem() has opened it.
    tree->setCurrentItem(item, column);
    tree->editItem(item, column);
    // Only cells with a plain line editor can be changed this way. The variable and operator
    // columns of the categories open a combo box, for which this cast gives null.
    auto *editor = qobject_cast<QLineEdit *>(tree->indexWidget(tree->currentIndex()));
    QVERIFY(editor);
    editor->selectAll();
    // Removes the old text explicitly, since typing an empty string sends no keys and would leave
    // it in place. clearedWordSavedEmpty() depends on this.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits after the key press has been handled.
    QCoreApplication::processEvents();
}

// --- synonym groups -----------------------------------------------------------------------------

void TestGlobalConfigLists::synonymsLoad()
{
    // A group with an empty array still gets its row, and the order of the members in the JSON is
    // the order of the rows.
    open(R"({"synonym": {"是": ["是的", "对"], "否": []}})");
    QCOMPARE(synonymTree(synonyms()), QStringLiteral("是[是的,对] 否[]"));
    QCOMPARE(synonyms()->topLevelItem(0)->flags(), kItemFlags);
    QCOMPARE(synonyms()->topLevelItem(0)->child(0)->flags(), kItemFlags);
    QVERIFY(m_prompts->calls.isEmpty());
}

void TestGlobalConfigLists::synonymWriteBackAtOpening_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("written");
    // One entry only: however many values have to be normalized, the section is written once.
    const QStringList synonym{"/synonym"};
    // The string "x" is not taken over as a word. Group "a" loads empty and is stored back as an
    // empty array, while "b" and the unrelated member "z" stay as they were.
    QTest::newRow("group stored as a string")
        << QByteArray(R"({"synonym": {"a": "x", "b": ["y"]}, "z": 1})") << "a[] b[y]"
        << QByteArray(R"({"synonym":{"a":[],"b":["y"]},"z":1})") << synonym;
    // The number 2 and the null do not disappear but turn into empty words, so the group keeps
    // three entries and the positions of its words.
    QTest::newRow("words of other kinds")
        << QByteArray(R"({"synonym": {"a": ["x", 2, null]}})") << "a[x,,]"
        << QByteArray(R"({"synonym":{"a":["x","",""]}})") << synonym;
    // Guards against a needless write: what the tree shows is already what is stored, so opening
    // the dialog leaves the document unmodified.
    QTest::newRow("words all strings: nothing to store")
        << QByteArray(R"({"synonym": {"a": ["x"], "b": []}, "z": 1})") << "a[x] b[]"
        << QByteArray(R"({"synonym":{"a":["x"],"b":[]},"z":1})") << QStringList();
    // Opening does not create a missing section. That happens on accept, as categoriesSaved()
    // shows with "synonym":{}.
    QTest::newRow("section absent")
        << QByteArray(R"({"z": 1})") << "" << QByteArray(R"({"z":1})") << QStringList();
    // An array in place of the object gives an empty tree and is left alone at opening.
    QTest::newRow("section of another kind") << QByteArray(R"({"synonym": ["a"]})") << ""
                                             << QByteArray(R"({"synonym":["a"]})") << QStringList();
}

void TestGlobalConfigLists::synonymWriteBackAtOpening()
{
    QFETCH(QByteArray, json);
    open(json);
    QTEST(synonymTree(synonyms()), "tree");
    // Written at opening, with one write of the section, whether or not the dialog is accepted.
    QTEST(m_written, "written");
    // The list of writes is checked before and after this call, so rejecting the dialog neither
    // repeats the write nor takes it back.
    m_dlg->reject();
    QTEST(compact(jo_wrapping_value(root())), "after");
    QTEST(m_written, "written");
}

void TestGlobalConfigLists::addGroup()
{
    open(R"({"synonym": {"是": ["对"]}})");
    QTest::keyClicks(child<QLineEdit>("lineEdit_synonymgroup"), "Yes");
    click("toolButton_add_synonymgroup");
    QCOMPARE(synonymTree(synonyms()), QStringLiteral("是[对] Yes[]"));
    // The field is emptied only when the group was added; addGroupRefused() checks that refused
    // text stays in it.
    QCOMPARE(child<QLineEdit>("lineEdit_synonymgroup")->text(), QString());
    QCOMPARE(synonyms()->topLevelItem(1)->flags(), kItemFlags);
    // Not in the document until accepted.
    QCOMPARE(section("synonym"), QByteArray(R"({"是":["对"]})"));
    m_dlg->accept();
    QCOMPARE(section("synonym"), QByteArray(R"({"是":["对"],"Yes":[]})"));
    QVERIFY(m_prompts->calls.isEmpty());
}

void TestGlobalConfigLists::addGroupRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("warnings");
    QTest::newRow("empty: focus only") << "" << QStringList();
    QTest::newRow("same name") << "Yes" << QStringList{QStringLiteral("已存在同名组")};
    // Group names are compared without regard to letter case, unlike words: addWord() puts "yes"
    // next to "Yes".
    QTest::newRow("other letter case") << "yES" << QStringList{QStringLiteral("已存在同名组")};
}

void TestGlobalConfigLists::addGroupRefused()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, warnings);
    open(R"({"synonym": {"Yes": []}})");
    auto *edit = child<QLineEdit>("lineEdit_synonymgroup");
    // Focus can only move to a widget on a visible page of the active window, so the page and the
    // window are brought up before the click.
    child<QTabWidget>("tabWidget")->setCurrentWidget(child<QWidget>("tab_nlp"));
    QApplication::setActiveWindow(m_dlg.get());
    // Focus is parked in another field first. In the row with empty text no key is sent to the
    // edit, so finding focus there at the end proves that the button's handler moved it.
    child<QLineEdit>("lineEdit_nlp_url")->setFocus();
    QTest::keyClicks(edit, typed);
    click("toolButton_add_synonymgroup");
    QCOMPARE(synonymTree(synonyms()), QStringLiteral("Yes[]"));
    QCOMPARE(edit->text(), typed);
    QStringList shown;
    for (const ScriptedPrompts::Call &c : qAsConst(m_prompts->calls)) {
        QCOMPARE(c.kind, QStringLiteral("warning"));
        QCOMPARE(c.caption, QString());
        QVERIFY(c.hasParent);
        shown << c.text;
    }
    // Compares the whole list, so an extra message fails as well, and for the empty name no
    // message at all may appear.
    QCOMPARE(shown, warnings);
    if (typed.isEmpty())
        QVERIFY(edit->hasFocus());
}

void TestGlobalConfigLists::addWord()
{
    open(R"({"synonym": {"a": ["Yes"], "b": ["x"]}})");
    QTreeWidgetItem *a = synonyms()->topLevelItem(0);
    // With a word selected the word goes to that word's group, at its end.
    synonyms()->setCurrentItem(a->child(0));
    // Differs from the stored "Yes" only in letter case and must be accepted, because the check
    // for duplicate words is exact.
    QTest::keyClicks(child<QLineEdit>("lineEdit_synonymword"), "yes");
    click("toolButton_add_synonym_word");
    QCOMPARE(synonymTree(synonyms()), QStringLiteral("a[Yes,yes] b[x]"));
    QCOMPARE(child<QLineEdit>("lineEdit_synonymword")->text(), QString());
    // The group is opened so that the new word can be seen.
    QVERIFY(a->isExpanded());
    QCOMPARE(a->child(1)->flags(), kItemFlags);
    // With a group selected, into it.
    synonyms()->setCurrentItem(synonyms()->topLevelItem(1));
    QTest::keyClicks(child<QLineEdit>("lineEdit_synonymword"), "y");
    click("toolButton_add_synonym_word");
    QCOMPARE(synonymTree(synonyms()), QStringLiteral("a[Yes,yes] b[x,y]"));
    QVERIFY(m_prompts->calls.isEmpty());
    m_dlg->accept();
    QCOMPARE(section("synonym"), QByteArray(R"({"a":["Yes","yes"],"b":["x","y"]})"));
}

void TestGlobalConfigLists::addWordRefused()
{
    open(R"({"synonym": {"a": ["Yes"]}})");
    synonyms()->setCurrentItem(synonyms()->topLevelItem(0));
    // An exact duplicate within the same group. It is refused with a warning, and the text stays
    // in the field for the user to correct.
    QTest::keyClicks(child<QLineEdit>("lineEdit_synonymword"), "Yes");
    click("toolButton_add_synonym_word");
    QCOMPARE(m_prompts->kinds(), QStringList{"warning"});
    QCOMPARE(m_prompts->calls.at(0).text, QStringLiteral("已存在这个词"));
    QCOMPARE(m_prompts->calls.at(0).caption, QString());
    QCOMPARE(synonymTree(synonyms()), QStringLiteral("a[Yes]"));
    QCOMPARE(child<QLineEdit>("lineEdit_synonymword")->text(), QStringLiteral("Yes"));
}

void TestGlobalConfigLists::addWordWithoutCurrentItem()
{
    open(R"({"synonym": {"a": []}})");
    // Without a current item there is no group to add to. The click does nothing, shows no message
    // and keeps the typed word.
    synonyms()->setCurrentItem(nullptr);
    QTest::keyClicks(child<QLineEdit>("lineEdit_synonymword"), "w");
    click("toolButton_add_synonym_word");
    QCOMPARE(synonymTree(synonyms()), QStringLiteral("a[]"));
    QCOMPARE(child<QLineEdit>("lineEdit_synonymword")->text(), QStringLiteral("w"));
    QVERIFY(m_prompts->calls.isEmpty());
}

void TestGlobalConfigLists::deleteGroupThenCancel()
{
    open(R"({"synonym": {"a": ["x"], "b": ["y"]}})");
    synonyms()->setCurrentItem(synonyms()->topLevelItem(0));
    // The current item is the group row, so the group goes together with its words. Until accept()
    // only the tree changes, which the comparison with the document below confirms.
    click("toolButton_del_synonym");
    QCOMPARE(synonymTree(synonyms()), QStringLiteral("b[y]"));
    QCOMPARE(section("synonym"), QByteArray(R"({"a":["x"],"b":["y"]})"));
    // Uses the real button, which also checks that it is wired to rejecting the dialog; other
    // tests call reject() directly.
    QTest::mouseClick(child<QPushButton>("pushButton_cancel"), Qt::LeftButton);
    QCOMPARE(section("synonym"), QByteArray(R"({"a":["x"],"b":["y"]})"));
}

void TestGlobalConfigLists::deleteGroupThenAccept()
{
    open(R"({"synonym": {"a": ["x"], "b": ["y"], "c": []}})");
    synonyms()->setCurrentItem(synonyms()->topLevelItem(0));
    click("toolButton_del_synonym");
    // After a removal Qt can make a neighbouring row current. Clearing it makes the second click a
    // deletion with nothing selected, which must leave "b" and "c" in place.
    synonyms()->setCurrentItem(nullptr);
    click("toolButton_del_synonym");
    QCOMPARE(synonymTree(synonyms()), QStringLiteral("b[y] c[]"));
    m_dlg->accept();
    // The remaining groups keep their order.
    QCOMPARE(section("synonym"), QByteArray(R"({"b":["y"],"c":[]})"));
}

void TestGlobalConfigLists::deleteWord_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("cancelled") << false << QByteArray(R"({"a":["x","y"]})");
    QTest::newRow("accepted") << true << QByteArray(R"({"a":["y"]})");
}

void TestGlobalConfigLists::deleteWord()
{
    QFETCH(bool, accept);
    open(R"({"synonym": {"a": ["x", "y"]}})");
    // The same button removes a single word when a word is current, and the group stays even if it
    // is not the one clicked.
    synonyms()->setCurrentItem(synonyms()->topLevelItem(0)->child(0));
    click("toolButton_del_synonym");
    QCOMPARE(synonymTree(synonyms()), QStringLiteral("a[y]"));
    if (accept)
        m_dlg->accept();
    else
        m_dlg->reject();
    QTEST(section("synonym"), "after");
}

void TestGlobalConfigLists::clearedWordSavedEmpty()
{
    open(R"({"synonym": {"a": ["x", "y"]}})");
    // An emptied word is not a deleted word: it keeps its place as "" ahead of "y", both in the
    // tree and in the saved array.
    editText(synonyms(), synonyms()->topLevelItem(0)->child(0), 0, QString());
    QCOMPARE(synonymTree(synonyms()), QStringLiteral("a[,y]"));
    m_dlg->accept();
    QCOMPARE(section("synonym"), QByteArray(R"({"a":["","y"]})"));
}

void TestGlobalConfigLists::renameGroup()
{
    open(R"({"synonym": {"a": ["x"], "b": ["y"], "c": []}})");
    // The pointer stays good across the rename because only the item's text changes; the row is
    // not rebuilt.
    QTreeWidgetItem *b = synonyms()->topLevelItem(1);
    editText(synonyms(), b, 0, QStringLiteral("B2"));
    QCOMPARE(synonymTree(synonyms()), QStringLiteral("a[x] B2[y] c[]"));
    // A new word in the renamed group, and a rename to another letter case of its own name.
    synonyms()->setCurrentItem(b);
    QTest::keyClicks(child<QLineEdit>("lineEdit_synonymword"), "z");
    click("toolButton_add_synonym_word");
    // "A" equals the group's own name "a" when letter case is ignored, so the check for a name in
    // use has to leave out the group being renamed.
    editText(synonyms(), synonyms()->topLevelItem(0), 0, QStringLiteral("A"));
    QVERIFY(m_prompts->calls.isEmpty());
    m_dlg->accept();
    // Renamed in place: same position, the current words, no member left under the old name.
    QCOMPARE(section("synonym"), QByteArray(R"({"A":["x"],"B2":["y","z"],"c":[]})"));
}

void TestGlobalConfigLists::renameGroupCollision_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("same name") << "c";
    QTest::newRow("other letter case") << "C";
}

void TestGlobalConfigLists::renameGroupCollision()
{
    QFETCH(QString, name);
    open(R"({"synonym": {"a": ["x"], "c": ["y"]}})");
    // The warning comes when the editor commits, and the old text is put back at once: the tree
    // reads "a" again although "c" or "C" was entered.
    editText(synonyms(), synonyms()->topLevelItem(0), 0, name);
    QCOMPARE(m_prompts->kinds(), QStringList{"warning"});
    QCOMPARE(m_prompts->calls.at(0).text, QStringLiteral("已存在同名组"));
    QCOMPARE(m_prompts->calls.at(0).caption, QString());
    QCOMPARE(synonymTree(synonyms()), QStringLiteral("a[x] c[y]"));
    // The refused name is gone for good: a later rename compares with "a" again.
    editText(synonyms(), synonyms()->topLevelItem(0), 0, QStringLiteral("d"));
    // Still the one warning from the refused rename, so renaming to the free name "d" raised none.
    QCOMPARE(m_prompts->calls.size(), 1);
    m_dlg->accept();
    QCOMPARE(section("synonym"), QByteArray(R"({"d":["x"],"c":["y"]})"));
}

// A script whose keyword lists name the groups "a" and "b" in every place they can: a link's text
// condition, a node's noise rules (one as a single string, as hand-written files have it), and
// the keywords of knowledge-base prompts, one under the older key "keyworks".
static const char kReferences[] = R"({"synonym": {"a": ["x"], "b": ["y"]},
    "flow": {"F1": {"noiserule": ["W.a", "n"], "subflow": {"F2": {"condition":
        {"text": ["W.a", "W.b", "W.ab", "w.a", "W.a"], "dtmf": ["W.a"]}}}},
        "F2": {"noiserule": "W.b"}},
    "kb": {"C1": {"prompts": ["P1"]}},
    "prompt": {"P1": {"keywords": ["W.a"]}, "P2": {"keyworks": ["k", "W.b"]},
        "P3": {"keywords": ["W.c"]}}})";

// A reference is "W." followed by the exact group name. "W.ab" and "w.a" therefore stay as they
// are, and so does the "W.a" under "dtmf", which is not a place where groups are named.
void TestGlobalConfigLists::renameRewritesReferences_data()
{
    QTest::addColumn<QStringList>("renames"); // "row:name", done in order
    QTest::addColumn<QByteArray>("synonym");
    QTest::addColumn<QByteArray>("f1");
    QTest::addColumn<QByteArray>("f2");
    QTest::addColumn<QByteArray>("prompt");
    QTest::addColumn<QString>("message"); // empty: no message
    QTest::addColumn<QStringList>("written");
    const QByteArray f1 = R"({"noiserule":["W.a","n"],"subflow":{"F2":{"condition":)"
                          R"({"text":["W.a","W.b","W.ab","w.a","W.a"],"dtmf":["W.a"]}}}})";
    const QByteArray f2 = R"({"noiserule":"W.b"})";
    const QByteArray prompt = R"({"P1":{"keywords":["W.a"]},"P2":{"keyworks":["k","W.b"]},)"
                              R"("P3":{"keywords":["W.c"]}})";
    // Four references change: one noise rule and two text conditions in F1, and one keyword in P1.
    // The repeated "W.a" stays repeated. P3 already held "W.c", so it is neither changed nor
    // counted. "flow/F1" appears twice because its noise rules and its condition are separate
    // writes.
    QTest::newRow("one group renamed")
        << QStringList{"0:c"} << QByteArray(R"({"c":["x"],"b":["y"]})")
        << QByteArray(R"({"noiserule":["W.c","n"],"subflow":{"F2":{"condition":)"
                      R"({"text":["W.c","W.b","W.ab","w.a","W.c"],"dtmf":["W.a"]}}}})")
        << f2
        << QByteArray(R"({"P1":{"keywords":["W.c"]},"P2":{"keyworks":["k","W.b"]},)"
                      R"("P3":{"keywords":["W.c"]}})")
        << QStringLiteral("同义词组已改名，4处引用已随之更新")
        << QStringList{"/synonym", "flow/F1", "flow/F1", "prompt/P1"};
    // The detour through "t" is needed because a direct rename to "b" would be refused while "b"
    // exists. References go from the name at opening to the final name in one step. Replacing "a"
    // by "b" and then "b" by "a" would merge both groups. The count is the four uses of "W.a" plus
    // three of "W.b", in F1, F2 and P2.
    QTest::newRow("two groups swap their names")
        << QStringList{"0:t", "1:a", "0:b"} << QByteArray(R"({"b":["x"],"a":["y"]})")
        << QByteArray(R"({"noiserule":["W.b","n"],"subflow":{"F2":{"condition":)"
                      R"({"text":["W.b","W.a","W.ab","w.a","W.b"],"dtmf":["W.a"]}}}})")
        << QByteArray(R"({"noiserule":"W.a"})")
        << QByteArray(R"({"P1":{"keywords":["W.b"]},"P2":{"keyworks":["k","W.a"]},)"
                      R"("P3":{"keywords":["W.c"]}})")
        << QStringLiteral("同义词组已改名，7处引用已随之更新")
        << QStringList{"/synonym", "flow/F1", "flow/F1", "flow/F2", "prompt/P1", "prompt/P2"};
    // Changing only the letter case still breaks exact references, so they are rewritten: "W.b" in
    // F1's text condition, in F2's noise rule and in P2's keywords, three in all.
    QTest::newRow("another letter case is another name")
        << QStringList{"1:B"} << QByteArray(R"({"a":["x"],"B":["y"]})")
        << QByteArray(R"({"noiserule":["W.a","n"],"subflow":{"F2":{"condition":)"
                      R"({"text":["W.a","W.B","W.ab","w.a","W.a"],"dtmf":["W.a"]}}}})")
        << QByteArray(R"({"noiserule":"W.B"})")
        << QByteArray(R"({"P1":{"keywords":["W.a"]},"P2":{"keyworks":["k","W.B"]},)"
                      R"("P3":{"keywords":["W.c"]}})")
        << QStringLiteral("同义词组已改名，3处引用已随之更新")
        << QStringList{"/synonym", "flow/F1", "flow/F2", "prompt/P2"};
    // Only the difference between the names at opening and at accept counts. With none left,
    // neither the groups nor the references are written and no message appears.
    QTest::newRow("renamed and back: nothing to do")
        << QStringList{"0:z", "0:a"} << QByteArray(R"({"a":["x"],"b":["y"]})") << f1 << f2 << prompt
        << QString() << QStringList();
    // "B" collides with the existing "b", so the group keeps its name "a". The warning for that
    // comes during editing and is not the message this table column describes.
    QTest::newRow("refused name: nothing to do")
        << QStringList{"0:B"} << QByteArray(R"({"a":["x"],"b":["y"]})") << f1 << f2 << prompt
        << QString() << QStringList();
}

void TestGlobalConfigLists::renameRewritesReferences()
{
    QFETCH(QStringList, renames);
    QFETCH(QString, message);
    QFETCH(QStringList, written);
    open(kReferences);
    // Taken after opening and before any edit, as the state that the undo at the end has to
    // restore.
    const QByteArray before = compact(jo_wrapping_value(root()));
    // An entry such as "0:c" means the row and then the new name. Renaming does not move rows, so
    // the numbers stay valid through the whole sequence.
    for (const QString &r : renames)
        editText(synonyms(), synonyms()->topLevelItem(r.section(':', 0, 0).toInt()), 0,
                 r.section(':', 1));
    // Counts the warnings from the renames themselves: one in the row with the refused name, none
    // in the others. The check after accept() compares with this number and so sees only what
    // accept() adds.
    const int refused = m_prompts->calls.size();
    m_dlg->accept();
    QTEST(section("synonym"), "synonym");
    QTEST(compact(jo_get_value(jo_get_object(root(), "flow"), "F1")), "f1");
    QTEST(compact(jo_get_value(jo_get_object(root(), "flow"), "F2")), "f2");
    QTEST(section("prompt"), "prompt");
    QCOMPARE(section("kb"), QByteArray(R"({"C1":{"prompts":["P1"]}})"));
    if (message.isEmpty()) {
        QCOMPARE(m_prompts->calls.size(), refused);
    } else {
        // Also rules out a warning earlier in the sequence, since the list must hold exactly one
        // entry.
        QCOMPARE(m_prompts->kinds(), QStringList{"information"});
        QCOMPARE(m_prompts->calls.at(0).text, message);
    }
    // Written at the finest member each (a node's noise rules and its link's condition apart),
    // all in one edit: one undo brings every byte back. (The
    // sections the script lacks are added by any accept.)
    QStringList touched = m_written;
    for (const char *added : {"/global", "/intentionrule", "/classify", "/largemodel"})
        touched.removeAll(QLatin1String(added));
    QCOMPARE(touched.join(' '), written.join(' '));
    const DocumentEdit step = currentDocument()->takeEdit();
    QVERIFY(currentDocument()->apply(step, false));
    // The snapshot has none of the sections that accept() added, so a match means the undo removes
    // them as well as restoring names and references.
    QCOMPARE(compact(jo_wrapping_value(root())), before);
}

void TestGlobalConfigLists::undecodableBytesKept_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("synonym");
    QTest::addColumn<QByteArray>("keywords");
    // The bytes \xe9 and \xff are not valid UTF-8 where they stand. In such literals a hex escape
    // takes in every hex digit after it, so a letter from a to f placed directly behind one would
    // become part of the escape.
    const QByteArray stored = "{\"caf\xe9\":[\"\xff\",\"ok\"],\"b\":[\"y\"]}";
    QTest::newRow("cancelled") << "cancel" << stored << QByteArray("[\"W.caf\xe9\"]");
    QTest::newRow("accepted unchanged") << "accept" << stored << QByteArray("[\"W.caf\xe9\"]");
    QTest::newRow("another group edited")
        << "word to b" << QByteArray("{\"caf\xe9\":[\"\xff\",\"ok\"],\"b\":[\"y\",\"z\"]}")
        << QByteArray("[\"W.caf\xe9\"]");
    // Editing the group's word list must not send its name or its old words through the displayed
    // text. Only "z" is new.
    QTest::newRow("a word added to it: its name and words kept")
        << "word to caf" << QByteArray("{\"caf\xe9\":[\"\xff\",\"ok\",\"z\"],\"b\":[\"y\"]}")
        << QByteArray("[\"W.caf\xe9\"]");
    // The new name replaces the raw bytes, but the word \xff was not edited and stays. The keyword
    // is still found, so references have to be matched by the stored bytes and not by the name as
    // shown.
    QTest::newRow("renamed: its words kept, the references follow")
        << "rename" << QByteArray("{\"cafe\":[\"\xff\",\"ok\"],\"b\":[\"y\"]}")
        << QByteArray("[\"W.cafe\"]");
}

// Names and words that are not valid UTF-8 show with U+FFFD; a group the user leaves alone is
// stored with the bytes it had, so that "W.caf\xe9" still finds it.
void TestGlobalConfigLists::undecodableBytesKept()
{
    QFETCH(QString, action);
    const QByteArray json = "{\"synonym\": {\"caf\xe9\": [\"\xff\", \"ok\"], \"b\": [\"y\"]}, "
                            "\"prompt\": {\"P1\": {\"keywords\": [\"W.caf\xe9\"]}}}";
    open(json);
    const QByteArray before = compact(jo_wrapping_value(root()));
    // The displayed name has lost the original byte. Writing it back would store the three bytes
    // of U+FFFD in place of \xe9, and "W.caf\xe9" would no longer match.
    QCOMPARE(synonyms()->topLevelItem(0)->text(0), QStringLiteral("caf\uFFFD"));
    // Opening must not treat such a name or word as something to normalize, unlike the numbers and
    // nulls in synonymWriteBackAtOpening_data().
    QVERIFY(m_written.isEmpty());
    if (action == QLatin1String("rename")) {
        editText(synonyms(), synonyms()->topLevelItem(0), 0, QStringLiteral("cafe"));
    } else if (action.startsWith(QLatin1String("word to "))) {
        // "word to b" picks row 1 and "word to caf" picks row 0, the group with the undecodable
        // name.
        synonyms()->setCurrentItem(synonyms()->topLevelItem(action.endsWith("b") ? 1 : 0));
        QTest::keyClicks(child<QLineEdit>("lineEdit_synonymword"), "z");
        click("toolButton_add_synonym_word");
    }
    if (action == QLatin1String("cancel"))
        m_dlg->reject();
    else
        m_dlg->accept();
    QTEST(section("synonym"), "synonym");
    QTEST(compact(jo_get_value(jo_get_object(jo_get_object(root(), "prompt"), "P1"), "keywords")),
          "keywords");
    if (action == QLatin1String("cancel") || action == QLatin1String("accept")) {
        // Accepting may append missing sections behind the existing members. The closing brace is
        // left out of the comparison, and only as many leading bytes as the old document had
        // before it are compared.
        QCOMPARE(compact(jo_wrapping_value(root())).left(before.size() - 1), before.chopped(1));
        QVERIFY(!m_written.contains(QStringLiteral("/synonym")));
    }
}

void TestGlobalConfigLists::synonymModelSound()
{
    open(R"({"synonym": {"a": ["x", "y"], "b": []}})");
    // Attached after loading, it checks the model's signals and indexes on every change from here
    // on. In this reporting mode an inconsistency fails the running test.
    QAbstractItemModelTester tester(synonyms()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTest::keyClicks(child<QLineEdit>("lineEdit_synonymgroup"), "c");
    click("toolButton_add_synonymgroup");
    synonyms()->setCurrentItem(synonyms()->topLevelItem(2));
    QTest::keyClicks(child<QLineEdit>("lineEdit_synonymword"), "w");
    click("toolButton_add_synonym_word");
    // This name is taken, so the item is changed and then set back. The step covers that inner
    // change under the model checks, and the row still reads "b" at the end.
    editText(synonyms(), synonyms()->topLevelItem(1), 0, QStringLiteral("a"));
    synonyms()->setCurrentItem(synonyms()->topLevelItem(0));
    click("toolButton_del_synonym");
    QCOMPARE(synonymTree(synonyms()), QStringLiteral("b[] c[w]"));
}

// --- intent categories --------------------------------------------------------------------------

void TestGlobalConfigLists::categoriesLoad()
{
    // Covers what a stored rule can look like. Values are cut toward zero for display, so 2.7
    // shows as 2 and -1.5 as -1. An unknown variable shows as blank, and the 5, which is no
    // object, still gets a rule row with blank cells and 0. Category B has neither id nor rules.
    open(R"({"classify": [
        {"name": "A", "id": "1", "rule": [
            {"variable": "talk_time", "compare": ">=", "value": 2.7},
            {"variable": "unknown", "compare": "<", "value": -1.5},
            5]},
        {"name": "B"}]})");
    QTreeWidget *tree = categories();
    QCOMPARE(classifyTree(tree), QStringLiteral("A|||1\n"
                                                "  规则|通话时长|>=|2\n"
                                                "  规则||<|-1\n"
                                                "  规则|||0\n"
                                                "B|||"));
    QVERIFY(tree->topLevelItem(0)->isExpanded());
    QCOMPARE(tree->topLevelItem(0)->flags(), kItemFlags);
    QCOMPARE(tree->topLevelItem(0)->child(0)->flags(), kItemFlags);
    auto *variables = qobject_cast<ComboboxDelegate *>(tree->itemDelegateForColumn(1));
    auto *operators = qobject_cast<ComboboxDelegate *>(tree->itemDelegateForColumn(2));
    QVERIFY(variables);
    QVERIFY(operators);
    // Columns 0 and 3 keep the ordinary line editor, which editText() needs for names, ids and
    // values.
    QVERIFY(!qobject_cast<ComboboxDelegate *>(tree->itemDelegateForColumn(0)));
    QVERIFY(!qobject_cast<ComboboxDelegate *>(tree->itemDelegateForColumn(3)));
}

void TestGlobalConfigLists::olderCategoryLayout()
{
    // Brought up to date as the document is opened, then shown.
    m_doc = std::make_unique<TestDocument>(R"({"classify": {"A": {
        "1": [{"variable": "trigger_kb", "compare": ">", "value": 0}],
        "2": []}}})");
    // Called by hand between creating the document and creating the dialog. open() would build the
    // dialog straight away, before the old layout has been converted.
    QCOMPARE(updateLoadedDocument(m_doc->root()), 0);
    m_dlg = std::make_unique<GlobalConfigDlg>();
    // In the old layout the ids are keys below the name, and each id becomes a category of its
    // own. "A" with "1" and "2" gives two rows named A, the second without rules.
    QCOMPARE(classifyTree(categories()), QStringLiteral("A|||1\n"
                                                        "  规则|触发知识库|>|0\n"
                                                        "A|||2"));
    m_dlg->accept();
    QCOMPARE(section("classify"),
             QByteArray(R"([{"name":"A","id":"1","rule":[{"variable":"trigger_kb",)"
                        R"("compare":">","value":0}]},{"name":"A","id":"2","rule":[]}])"));
}

void TestGlobalConfigLists::addCategory()
{
    open(R"({"classify": [{"name": "A", "id": "1", "rule": []}]})");
    auto *edit = child<QLineEdit>("lineEdit_category_name");
    child<QTabWidget>("tabWidget")->setCurrentWidget(child<QWidget>("tab_classify"));
    QApplication::setActiveWindow(m_dlg.get());
    // The field is still empty, so the click adds nothing and only puts the focus there.
    click("toolButton_add_category_name");
    QCOMPARE(categories()->topLevelItemCount(), 1);
    QVERIFY(edit->hasFocus());

    QTest::keyClicks(edit, "A");
    click("toolButton_add_category_name");
    // Names are not checked for duplicates.
    QCOMPARE(classifyTree(categories()), QStringLiteral("A|||1\nA|||"));
    QCOMPARE(edit->text(), QString());
    // The new category becomes current, so a rule added next goes into it without another
    // selection.
    QCOMPARE(categories()->currentItem(), categories()->topLevelItem(1));
    QCOMPARE(categories()->topLevelItem(1)->flags(), kItemFlags);
    m_dlg->accept();
    // The new category has no id yet; it is saved as an empty string and not left out.
    QCOMPARE(section("classify"), QByteArray(R"([{"name":"A","id":"1","rule":[]},)"
                                             R"({"name":"A","id":"","rule":[]}])"));
}

void TestGlobalConfigLists::addRule_data()
{
    QTest::addColumn<int>("category"); // -1: nothing current
    QTest::addColumn<int>("rule");     // -1: the category row itself
    QTest::addColumn<QString>("tree");
    // The new rule comes with blank cells, unlike a stored rule without a value, which shows 0.
    QTest::newRow("category selected") << 0 << -1 << "A|||\n  规则|通话时长|>|1\n  规则|||";
    QTest::newRow("rule selected: at the category's end")
        << 0 << 0 << "A|||\n  规则|通话时长|>|1\n  规则|||";
    QTest::newRow("nothing selected") << -1 << -1 << "A|||\n  规则|通话时长|>|1";
}

void TestGlobalConfigLists::addRule()
{
    QFETCH(int, category);
    QFETCH(int, rule);
    open(R"({"classify": [{"name": "A", "id": "",
        "rule": [{"variable": "talk_time", "compare": ">", "value": 1}]}]})");
    QTreeWidget *tree = categories();
    // Turns the two numbers into a selection: -1 and -1 clear it, 0 and -1 take the category row,
    // and 0 and 0 take its first rule.
    if (category < 0)
        tree->setCurrentItem(nullptr);
    else if (rule < 0)
        tree->setCurrentItem(tree->topLevelItem(category));
    else
        tree->setCurrentItem(tree->topLevelItem(category)->child(rule));
    click("toolButton_add_category_rule");
    QTEST(classifyTree(tree), "tree");
    if (category >= 0) {
        // Index 1, behind the one stored rule, whether the category or that rule was selected.
        QTreeWidgetItem *added = tree->topLevelItem(0)->child(1);
        QCOMPARE(tree->currentItem(), added);
        QCOMPARE(added->flags(), kItemFlags);
    }
}

void TestGlobalConfigLists::deleteCategoryAndRule()
{
    open(R"({"classify": [
        {"name": "A", "id": "1", "rule": [{"variable": "talk_time", "compare": ">", "value": 1},
                                          {"variable": "trigger_kb", "compare": "<", "value": 2}]},
        {"name": "B", "id": "2", "rule": [{"variable": "talk_time", "compare": ">", "value": 3}]}]})");
    QTreeWidget *tree = categories();
    // One button handles both levels: first a single rule of A is removed, then category B along
    // with its rule.
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    click("toolButton_del_category");
    tree->setCurrentItem(tree->topLevelItem(1));
    click("toolButton_del_category");
    // Removing B can leave another row current, so the selection is cleared to make the third
    // click a deletion without a target.
    tree->setCurrentItem(nullptr);
    click("toolButton_del_category");
    QCOMPARE(classifyTree(tree), QStringLiteral("A|||1\n  规则|触发知识库|<|2"));
    QVERIFY(m_prompts->calls.isEmpty());
    m_dlg->accept();
    QCOMPARE(section("classify"),
             QByteArray(R"([{"name":"A","id":"1","rule":[{"variable":"trigger_kb",)"
                        R"("compare":"<","value":2}]}])"));
}

void TestGlobalConfigLists::editRuleCells()
{
    // Starts from a rule without any members, so everything saved at the end comes from the cells
    // edited below.
    open(R"({"classify": [{"name": "A", "id": "1", "rule": [{}]}]})");
    child<QTabWidget>("tabWidget")->setCurrentWidget(child<QWidget>("tab_classify"));
    QTreeWidget *tree = categories();
    QTreeWidgetItem *rule = tree->topLevelItem(0)->child(0);

    // The variable column offers the nine labels, not editable; the choice is stored as its id.
    tree->setCurrentItem(rule, 1);
    tree->editItem(rule, 1);
    auto *combo = qobject_cast<QComboBox *>(tree->indexWidget(tree->currentIndex()));
    QVERIFY(combo);
    QCOMPARE(combo->count(), 9);
    QVERIFY(!combo->isEditable());
    QCOMPARE(combo->itemText(8), QStringLiteral("主动挂断"));
    combo->setCurrentIndex(8);
    // Moving to another cell closes the combo box and commits the choice. Until then the item
    // still has its old text.
    tree->setCurrentItem(rule, 2);
    QCOMPARE(rule->text(1), QStringLiteral("主动挂断"));

    tree->editItem(rule, 2);
    combo = qobject_cast<QComboBox *>(tree->indexWidget(tree->currentIndex()));
    QVERIFY(combo);
    QCOMPARE(combo->count(), 4);
    QCOMPARE(combo->itemText(1), QStringLiteral(">="));
    // Index 1 is ">=", as checked just above. It reaches the item only when the current cell
    // changes in the next step.
    combo->setCurrentIndex(1);
    tree->setCurrentItem(rule, 0);
    QCOMPARE(rule->text(2), QStringLiteral(">="));

    // Letters as a value, and an id typed into the category row.
    editText(tree, rule, 3, QStringLiteral("ab"));
    // Column 3 holds the id in a category row but the value in a rule row. The "ab" entered into
    // the rule is not a number and is saved as 0.
    editText(tree, tree->topLevelItem(0), 3, QStringLiteral("7"));
    m_dlg->accept();
    QCOMPARE(section("classify"),
             QByteArray(R"([{"name":"A","id":"7","rule":[{"variable":"proactively_hangup",)"
                        R"("compare":">=","value":0}]}])"));
}

void TestGlobalConfigLists::categoriesSaved()
{
    open(R"({"x": 1, "classify": [{"name": "A", "id": "1", "rule": [
        {"variable": "nobody", "compare": ">", "value": 2.5},
        {"compare": "<", "value": -1.5}]}], "y": 2})");
    // A new rule is written as shown; the stored rules, left alone, keep their values and their
    // variables the page does not know; all in the member's place.
    categories()->setCurrentItem(categories()->topLevelItem(0));
    // The only edit, and enough to have the section written. It must not cause 2.5 to be cut to
    // the 2 on display, or "nobody" to be replaced by its blank cell.
    click("toolButton_add_category_rule");
    m_dlg->accept();
    // "classify" keeps its place between "x" and "y", and the second rule gets no "variable" it
    // did not have. Sections the script lacked follow at the end, in the order spelled out here.
    // The contents of three of them are read from the document itself because only their position
    // matters to this test.
    QCOMPARE(compact(jo_wrapping_value(root())),
             QByteArray(R"({"x":1,"classify":[{"name":"A","id":"1","rule":[{"variable":"nobody",)"
                        R"("compare":">","value":2.5},{"compare":"<","value":-1.5},)"
                        R"({"variable":"","compare":"","value":0}]}],)"
                        R"("y":2,"global":)")
                 + compact(jo_get_value(root(), "global")) + QByteArray(R"(,"synonym":{},)")
                 + QByteArray(R"("intentionrule":)")
                 + compact(jo_get_value(root(), "intentionrule")) + QByteArray(R"(,"largemodel":)")
                 + compact(jo_get_value(root(), "largemodel")) + QByteArray("}"));
}

void TestGlobalConfigLists::emptyTreeSavesEmptyArray()
{
    open(R"({"classify": {"not": "an array"}})");
    QCOMPARE(categories()->topLevelItemCount(), 0);
    // Nothing was edited, but a value that is not an array cannot stay as the category list and is
    // replaced by an empty one.
    m_dlg->accept();
    QCOMPARE(section("classify"), QByteArray("[]"));
}

void TestGlobalConfigLists::cancelKeepsCategories()
{
    const QByteArray json = R"({"classify": [{"name": "A", "id": "1", "rule": [)"
                            R"({"variable": "talk_time", "compare": ">", "value": 2.7}]}]})";
    open(json);
    // Both kinds of change are made, an added category and a deleted one, so that reject() has to
    // discard each of them.
    QTest::keyClicks(child<QLineEdit>("lineEdit_category_name"), "B");
    click("toolButton_add_category_name");
    categories()->setCurrentItem(categories()->topLevelItem(0));
    click("toolButton_del_category");
    m_dlg->reject();
    // The expected text goes through the same parser and serializer as the document, so spacing
    // and number format cannot cause a difference.
    JsonValue *original = jv_parse(json.constData());
    const QByteArray expected = compact(jo_get_value(jv_object(original), "classify"));
    // Can be freed here because compact() has already copied the text.
    jv_free(original);
    QCOMPARE(section("classify"), expected);
}

void TestGlobalConfigLists::categoriesRewrittenOnlyWhenEdited_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("after"); // empty: as stored
    QTest::newRow("cancelled") << "cancel" << QByteArray();
    QTest::newRow("accepted unchanged") << "accept" << QByteArray();
    // The old category keeps its "extra" member, and the position of that member, although the
    // page has no cell for it.
    QTest::newRow("a category added")
        << "add category"
        << QByteArray(R"([{"name":"A","id":"1","extra":5,"rule":[{"variable":"nobody",)"
                      R"("compare":">","value":2.7,"note":"n"},{"variable":"talk_time",)"
                      R"("compare":"<","value":3}]},{"name":"B","id":"","rule":[]}])");
    // Only "compare" changes in the edited rule. Its value stays 2.7 although the cell shows 2,
    // and "nobody" and "note" survive although the page shows neither.
    QTest::newRow("a rule's operator changed")
        << "compare"
        << QByteArray(R"([{"name":"A","id":"1","extra":5,"rule":[{"variable":"nobody",)"
                      R"("compare":"<=","value":2.7,"note":"n"},{"variable":"talk_time",)"
                      R"("compare":"<","value":3}]}])");
    // The remaining rule moves to the front with its own members. It must not take over the values
    // of the deleted rule that was stored at its position.
    QTest::newRow("a rule deleted")
        << "delete rule"
        << QByteArray(R"([{"name":"A","id":"1","extra":5,"rule":[{"variable":"talk_time",)"
                      R"("compare":"<","value":3}]}])");
    QTest::newRow("the category renamed")
        << "rename"
        << QByteArray(R"([{"name":"A2","id":"1","extra":5,"rule":[{"variable":"nobody",)"
                      R"("compare":">","value":2.7,"note":"n"},{"variable":"talk_time",)"
                      R"("compare":"<","value":3}]}])");
}

// The voice server may read keys and variables the page does not know: "classify" is written
// only when the page was edited, and then each category and rule keeps what was not edited.
void TestGlobalConfigLists::categoriesRewrittenOnlyWhenEdited()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, after);
    // Holds what the page cannot show in full: the keys "extra" and "note", the variable "nobody"
    // and a fractional value. Rebuilding the section from the cells alone would lose all four.
    const QByteArray stored = R"([{"name":"A","id":"1","extra":5,"rule":[{"variable":"nobody",)"
                              R"("compare":">","value":2.7,"note":"n"},{"variable":"talk_time",)"
                              R"("compare":"<","value":3}]}])";
    open("{\"classify\": " + stored + "}");
    child<QTabWidget>("tabWidget")->setCurrentWidget(child<QWidget>("tab_classify"));
    QTreeWidget *tree = categories();
    if (action == QLatin1String("add category")) {
        QTest::keyClicks(child<QLineEdit>("lineEdit_category_name"), "B");
        click("toolButton_add_category_name");
    } else if (action == QLatin1String("compare")) {
        QTreeWidgetItem *rule = tree->topLevelItem(0)->child(0);
        tree->setCurrentItem(rule, 2);
        tree->editItem(rule, 2);
        auto *combo = qobject_cast<QComboBox *>(tree->indexWidget(tree->currentIndex()));
        QVERIFY(combo);
        // Index 3 is "<=". The choice is committed when the current cell moves to column 0 in the
        // next step.
        combo->setCurrentIndex(3);
        tree->setCurrentItem(rule, 0);
        QCOMPARE(rule->text(2), QStringLiteral("<="));
    } else if (action == QLatin1String("delete rule")) {
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        click("toolButton_del_category");
    } else if (action == QLatin1String("rename")) {
        editText(tree, tree->topLevelItem(0), 0, QStringLiteral("A2"));
    }
    if (action == QLatin1String("cancel"))
        m_dlg->reject();
    else
        m_dlg->accept();
    // An empty expectation stands for the stored text. Both go through the parser so that they
    // come out in the serializer's format.
    JsonValue *expected = jv_parse(after.isEmpty() ? stored.constData() : after.constData());
    QCOMPARE(section("classify"), compact(expected));
    jv_free(expected);
    // Equal content alone would not reveal a needless rewrite, so the recorded writes are checked
    // too: "/classify" must be among them exactly when the row describes an edit.
    QCOMPARE(m_written.contains(QStringLiteral("/classify")), !after.isEmpty());
}

// Supplies main() with an application object and runs the slots in the order of their declaration.
// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestGlobalConfigLists)
#include "tst_globalconfigdlg_lists.moc"
