/*
 * Drives the list editor in two settings. In a tree view, a delegate opens the editor on a cell
 * and the tests check what reaches the model; standalone, the tests read the result from the
 * widget itself. The init() fixture gives each test a parsed document, a table in a shown view and
 * a set of scripted prompts, and cleanup() takes them down again. Answers, file paths and menu
 * choices have to be queued in the prompts before the click that needs them, and the recorded
 * calls then show what the user would have been asked. Menus, file import and playback also depend
 * on the document root and the script folder source, which are set globally.
 */
#include "base/documentaccess.h"
#include "model/json.h"
#include "properties/listeditdelegate.h"
#include "properties/listeditwidget.h"
#include "scriptedprompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtEndian>
#include <QtMath>
#include <QtTest>
#include <memory>

namespace {

// Writes a 16-bit PCM WAV file: quiet lead-in and tail around a 440 Hz tone.
bool writeWav(const QString &path, quint32 rate, quint16 channels)
{
    // The length scales with the rate, so the clip lasts 0.9 s at any rate: at 8000 Hz that is
    // 7200 frames, with the tone in frames 1601 to 5599 (0.2 s to 0.7 s) and exact zeros on both
    // sides.
    QByteArray samples;
    // Multiplying before dividing keeps the integer result exact to the frame: 44100 * 9 / 10
    // gives 39690, while 9 / 10 on its own would be 0.
    const int total = int(rate) * 9 / 10;
    for (int i = 0; i < total; ++i) {
        const bool voiced = i > int(rate) / 5 && i < int(rate) * 7 / 10;
        // The amplitude of 8000 is about a quarter of the 16-bit range, so the cast to qint16
        // cannot overflow.
        const qint16 s = voiced ? qint16(8000 * qSin(2 * M_PI * 440 * i / rate)) : 0;
        // Channels are interleaved, and each one gets the same sample.
        for (int c = 0; c < channels; ++c) {
            char le[2];
            qToLittleEndian(s, le);
            samples.append(le, 2);
        }
    }
    QByteArray out;
    // Both helpers write little-endian bytes whatever the host's byte order, as the RIFF format
    // demands, and append to the header in call order. The order of the calls below is therefore
    // the file layout.
    auto u32 = [&out](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto u16 = [&out](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    out.append("RIFF");
    // The RIFF size counts everything after this field: 36 further header bytes plus the samples.
    // For 8 kHz mono that is 36 + 14400 = 14436.
    u32(36 + quint32(samples.size()));
    out.append("WAVEfmt ");
    // The fmt chunk has a 16-byte body and format tag 1, plain PCM. With this size the sample data
    // starts at byte 44, the layout readHeader() counts on.
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    // Bytes per second, then bytes per frame; the factor 2 is the sample size. 16 kHz stereo gives
    // 64000 and 4.
    u32(rate * channels * 2);
    u16(quint16(channels * 2));
    u16(16);
    out.append("data");
    u32(quint32(samples.size()));
    out.append(samples);
    QFile f(path);
    // A short or failed write (-1) also counts as failure. The file is closed when f goes out of
    // scope, so callers can reopen it at once.
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}

// The fields read from a converted file. They stay zero when the header cannot be read, so a
// comparison with the expected 8000 Hz mono fails instead of passing by accident.
struct WavHeader
{
    quint16 channels = 0;
    quint32 rate = 0;
    quint16 bits = 0;
};

// Reads at fixed offsets and checks no chunk names, so it only suits files whose fmt chunk comes
// directly after "WAVE".
WavHeader readHeader(const QString &path)
{
    QFile f(path);
    WavHeader h;
    if (!f.open(QIODevice::ReadOnly))
        return h;
    const QByteArray b = f.read(44);
    if (b.size() < 44)
        return h;
    // The fmt body starts at byte 20, after 12 bytes of RIFF header and 8 of chunk header. The
    // channels follow 2 bytes into it, the rate 4 bytes and the bits per sample 14 bytes.
    h.channels = qFromLittleEndian<quint16>(b.constData() + 22);
    h.rate = qFromLittleEndian<quint32>(b.constData() + 24);
    h.bits = qFromLittleEndian<quint16>(b.constData() + 34);
    return h;
}

// Reads the texts stored in the items, in row order. Text still being typed in an open line is not
// part of them until that line is committed. The widget must not be null.
QStringList entries(ListEditWidget *w)
{
    auto *list = w->findChild<QListWidget *>("listWidget");
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->item(i)->text());
    return out;
}

// Looks the list up by object name among the editor's children, at any depth. It takes a plain
// QWidget so that the result of openCell() can be passed without a cast.
QListWidget *listOf(QWidget *w)
{
    return w->findChild<QListWidget *>("listWidget");
}

// The entries of the menu asked last; fails the test when no menu was asked for.
QStringList lastMenu(const ScriptedPrompts &prompts)
{
    // A marker is returned instead of an empty list, because a menu without entries is a valid
    // outcome that wordMenuWithoutGroups() expects.
    if (prompts.calls.isEmpty() || prompts.calls.last().kind != QLatin1String("menu"))
        return {QStringLiteral("<no menu>")};
    return prompts.calls.last().entries;
}

// Clicks a button by its object name. A failed check here returns from this helper only: the test
// is marked as failed but carries on with its next line.
void press(QWidget *w, const char *button)
{
    auto *b = w->findChild<QToolButton *>(button);
    QVERIFY2(b != nullptr, button);
    QTest::mouseClick(b, Qt::LeftButton);
}

} // namespace

// Each slot is a test, and a slot ending in _data supplies the rows for the slot of the same name.
// Qt Test runs init() and cleanup() around each row, so rows cannot influence one another through
// the fixture.
class TestListEditWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void buttonVisibility_data();
    void buttonVisibility();
    void confirmWithoutChangesAsksNothing();
    void keysAddAndConfirm();
    void leavingWithChangesAsks_data();
    void leavingWithChangesAsks();
    void emptyEntriesAreDropped();
    void cancelKeepsTheOpeningList();
    void settledEditorAsksOnce();
    void emptyEntriesFromTheValueAreNoChange();
    void valueChangedWhileOpenReplacesTheEntries();
    void editButtons_data();
    void editButtons();
    void doubleClickEditsEntry();
    void helpMenu();
    void wordMenu();
    void wordMenuWithoutGroups();
    void wordMenuGroupWithEmptyName();
    void fileImport_data();
    void fileImport();
    void fileReplacesCurrentEntry();
    void listenPlaysTheCurrentEntry_data();
    void listenPlaysTheCurrentEntry();
    void fileImportKeepsOriginals_data();
    void fileImportKeepsOriginals();
    void delegateGeometry_data();
    void delegateGeometry();
    void delegateColumnsShowTheirButtons();

private:
    // Returns the editor open on the cell, or null when none opened. The view owns it and removes
    // it after it closes, so the pointer must not be used past that point.
    QWidget *openCell(int row, int column);
    // Returns a shown editor outside any view, with the word and file buttons enabled, or null
    // when its window did not appear.
    std::unique_ptr<ListEditWidget> standalone(const QStringList &list,
                                               const QStringList &candidates = {});

    // Owned by the fixture through jv_parse() and jv_free(); the document root is taken from it,
    // so the two have to be changed together.
    JsonValue *m_doc = nullptr;
    // Made anew for each test, so no queued answer or recorded call carries over.
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<QStandardItemModel> m_model;
    std::unique_ptr<QTreeView> m_view;
};

void TestListEditWidget::init()
{
    // The two synonym groups are what the word menu offers; wordMenu() expects them in this order.
    m_doc = jv_parse(R"({"synonym": {"价格": ["多少钱"], "地址": []}, "flow": {}})");
    QVERIFY(m_doc != nullptr);
    setCurrentDocumentRoot(jv_object(m_doc));
    m_prompts = std::make_unique<ScriptedPrompts>();

    // A knowledge-base-like table: list columns 1 to 3.
    m_model = std::make_unique<QStandardItemModel>(4, 4);
    // All list cells start with the same two entries, so a test may open any row of columns 1 to 3
    // and compare with "a", "b".
    for (int r = 0; r < 4; ++r) {
        m_model->setData(m_model->index(r, 0), QStringLiteral("P%1").arg(r));
        for (int c = 1; c < 4; ++c)
            m_model->setData(m_model->index(r, c), QStringList{"a", "b"}, Qt::EditRole);
    }
    m_view = std::make_unique<QTreeView>();
    // The first flag turns on the word button, the second the file and listen buttons. A view does
    // not take ownership of its delegates, so each gets the view as parent and dies with it.
    m_view->setItemDelegateForColumn(1, new ListEditDelegate(true, false, m_view.get()));
    m_view->setItemDelegateForColumn(2, new ListEditDelegate(false, false, m_view.get()));
    m_view->setItemDelegateForColumn(3, new ListEditDelegate(false, true, m_view.get()));
    m_view->setModel(m_model.get());
    // The four columns of 200 add up to 800, which leaves every cell inside the view; clicks aimed
    // at a cell's rectangle would miss otherwise.
    m_view->resize(900, 600);
    for (int c = 0; c < 4; ++c)
        m_view->setColumnWidth(c, 200);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    // Keyboard focus goes only to the active window, and the tests that type or leave an editor
    // depend on focus changes.
    m_view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
}

void TestListEditWidget::cleanup()
{
    // The view goes first, while the model it shows still exists. It takes the delegates and any
    // editor a failed test left open with it.
    m_view.reset();
    m_model.reset();
    m_prompts.reset();
    setScriptFolderSource({});
    // The root must be cleared before the document is freed, or it would be left pointing at freed
    // memory.
    setCurrentDocumentRoot(nullptr);
    jv_free(m_doc);
    m_doc = nullptr;
}

// Opens the editor the way a user does: F2 edits the current cell, so the cell has to be made
// current first. indexWidget() then returns the editor the view has placed there.
QWidget *TestListEditWidget::openCell(int row, int column)
{
    const QModelIndex index = m_model->index(row, column);
    m_view->setCurrentIndex(index);
    QTest::keyClick(m_view->viewport(), Qt::Key_F2);
    return m_view->indexWidget(index);
}

std::unique_ptr<ListEditWidget> TestListEditWidget::standalone(const QStringList &list,
                                                               const QStringList &candidates)
{
    auto w = std::make_unique<ListEditWidget>(true, true, candidates);
    w->setList(list);
    w->show();
    // QVERIFY cannot be used in a function that returns a value, so the failure is passed on as
    // null for the caller to check.
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    return w;
}

void TestListEditWidget::buttonVisibility_data()
{
    QTest::addColumn<bool>("showWord");
    QTest::addColumn<bool>("showFile");
    QTest::addColumn<QStringList>("candidates");
    QTest::newRow("nothing extra") << false << false << QStringList{};
    QTest::newRow("word only") << true << false << QStringList{};
    QTest::newRow("file only") << false << true << QStringList{};
    QTest::newRow("all") << true << true << QStringList{"x"};
}

// The listen button has no column of its own, as it follows showFile. The help button appears
// exactly when there are candidates.
void TestListEditWidget::buttonVisibility()
{
    QFETCH(bool, showWord);
    QFETCH(bool, showFile);
    QFETCH(QStringList, candidates);
    ListEditWidget w(showWord, showFile, candidates);
    // isVisible() is false for any child of a window that is not shown, so the checks need this
    // call.
    w.show();
    QCOMPARE(w.findChild<QToolButton *>("toolButton_word")->isVisible(), showWord);
    QCOMPARE(w.findChild<QToolButton *>("toolButton_file")->isVisible(), showFile);
    QCOMPARE(w.findChild<QToolButton *>("toolButton_listen")->isVisible(), showFile);
    QCOMPARE(w.findChild<QToolButton *>("toolButton_help")->isVisible(), !candidates.isEmpty());
    for (const char *always : {"toolButton_add", "toolButton_del", "toolButton_up",
                               "toolButton_down", "toolButton_ok", "toolButton_cancel"})
        QVERIFY2(w.findChild<QToolButton *>(always)->isVisible(), always);
}

void TestListEditWidget::confirmWithoutChangesAsksNothing()
{
    QWidget *editor = openCell(0, 2);
    QVERIFY(editor != nullptr);
    // The extra parentheses around a braced list keep the preprocessor from splitting it at its
    // comma into further macro arguments.
    QCOMPARE(entries(qobject_cast<ListEditWidget *>(editor)), (QStringList{"a", "b"}));
    // The spy must exist before the click, since it records only signals sent after its creation.
    QSignalSpy commits(m_view->itemDelegateForColumn(2), &QAbstractItemDelegate::commitData);
    press(editor, "toolButton_ok");
    // The view may remove a closed editor only when events are processed, so this waits instead of
    // checking once.
    QTRY_VERIFY(m_view->indexWidget(m_model->index(0, 2)) == nullptr);
    // OK commits even when nothing changed. What it spares the user is the question, not the
    // commit.
    QCOMPARE(commits.count(), 1);
    QCOMPARE(m_model->index(0, 2).data(Qt::EditRole).toStringList(), (QStringList{"a", "b"}));
    QVERIFY(m_prompts->calls.isEmpty());
}

// From the keyboard: with the focus in the editor, Insert adds an entry open for typing (on top,
// as no entry is current), Enter ends it, Ctrl+Enter confirms the list without a question, and
// the view has the focus again once the editor closed.
void TestListEditWidget::keysAddAndConfirm()
{
    m_view->window()->show();
    QApplication::setActiveWindow(m_view->window());
    QVERIFY(QTest::qWaitForWindowActive(m_view->window()));
    m_view->setFocus();
    QWidget *editor = openCell(0, 2);
    QVERIFY(editor != nullptr);
    QListWidget *list = listOf(editor);
    QTRY_COMPARE(QApplication::focusWidget(), editor);
    QCOMPARE(editor->findChild<QToolButton *>("toolButton_add")->toolTip(),
             QStringLiteral("添加 (Insert)"));
    QCOMPARE(editor->findChild<QToolButton *>("toolButton_ok")->toolTip(),
             QStringLiteral("确定 (Ctrl+Enter)"));
    // The key goes to the editor itself, which has the focus at this point, and not to the list
    // inside it.
    QTest::keyClick(editor, Qt::Key_Insert);
    QWidget *entry = QApplication::focusWidget();
    // The focus has moved to the line opened inside the list, so the next keys can be typed
    // without another click.
    QVERIFY(entry != list && list->isAncestorOf(entry));
    QTest::keyClicks(entry, QStringLiteral("c"));
    QTest::keyClick(entry, Qt::Key_Return);
    QTRY_COMPARE(QApplication::focusWidget(), list);
    QSignalSpy commits(m_view->itemDelegateForColumn(2), &QAbstractItemDelegate::commitData);
    // The key is sent to the list this time, because it has the focus after typing; the shortcut
    // has to work from there as well.
    QTest::keyClick(list, Qt::Key_Return, Qt::ControlModifier);
    QTRY_VERIFY(m_view->indexWidget(m_model->index(0, 2)) == nullptr);
    QCOMPARE(commits.count(), 1);
    QCOMPARE(m_model->index(0, 2).data(Qt::EditRole).toStringList(), (QStringList{"c", "a", "b"}));
    QVERIFY(m_prompts->calls.isEmpty());
    QCOMPARE(QApplication::focusWidget(), m_view.get());
}

void TestListEditWidget::leavingWithChangesAsks_data()
{
    QTest::addColumn<bool>("answer");
    // When false, the line is still open as the focus leaves, so its text must be taken over
    // before the question is decided.
    QTest::addColumn<bool>("finishTyping");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("yes") << true << true << QStringList{"a", "b", "c"};
    QTest::newRow("no") << false << true << QStringList{"a", "b"};
    QTest::newRow("yes while still typing") << true << false << QStringList{"a", "b", "c"};
}

// Changes an entry, then clicks another cell. That closes the editor without OK or Cancel, and the
// user's answer decides whether the model gets the new list.
void TestListEditWidget::leavingWithChangesAsks()
{
    QFETCH(bool, answer);
    QFETCH(bool, finishTyping);
    QFETCH(QStringList, expected);
    QWidget *editor = openCell(1, 2);
    QVERIFY(editor != nullptr);
    QListWidget *list = listOf(editor);
    // A click makes the second entry current, so the new one goes below it, to row 2. With no
    // current entry it would land on top.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(1)).center());
    QCOMPARE(list->currentRow(), 1);
    press(editor, "toolButton_add");
    QCOMPARE(list->currentRow(), 2);
    QWidget *line = list->indexWidget(list->model()->index(2, 0));
    QVERIFY(line != nullptr);
    QTest::keyClicks(line, "c");
    if (finishTyping)
        QTest::keyClick(line, Qt::Key_Return);

    // The question comes up while the click is handled, so its answer has to be waiting already.
    m_prompts->answers.enqueue(answer);
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      m_view->visualRect(m_model->index(3, 0)).center());
    QTRY_VERIFY(m_view->indexWidget(m_model->index(1, 2)) == nullptr);
    // One question is expected in each row, whatever the answer.
    QCOMPARE(m_prompts->kinds(), QStringList{"question"});
    QCOMPARE(m_prompts->calls.at(0).caption, QStringLiteral("输入框提示"));
    QCOMPARE(m_prompts->calls.at(0).text, QStringLiteral("是否要提交输入框的修改？"));
    QCOMPARE(m_model->index(1, 2).data(Qt::EditRole).toStringList(), expected);
}

void TestListEditWidget::emptyEntriesAreDropped()
{
    QWidget *editor = openCell(0, 1);
    QVERIFY(editor != nullptr);
    press(editor, "toolButton_add");
    // The empty entry does exist in the editor; it is left out only when the list is committed.
    QCOMPARE(listOf(editor)->count(), 3);
    QCOMPARE(listOf(editor)->currentRow(), 0); // no current entry: the new one goes on top
    press(editor, "toolButton_ok");
    QTRY_VERIFY(m_view->indexWidget(m_model->index(0, 1)) == nullptr);
    QCOMPARE(m_model->index(0, 1).data(Qt::EditRole).toStringList(), (QStringList{"a", "b"}));
    QVERIFY(m_prompts->calls.isEmpty());
}

void TestListEditWidget::cancelKeepsTheOpeningList()
{
    QWidget *editor = openCell(2, 3);
    QVERIFY(editor != nullptr);
    // Delete acts on the current entry and does nothing without one, and a freshly opened editor
    // has none.
    listOf(editor)->setCurrentRow(0);
    press(editor, "toolButton_del");
    QCOMPARE(entries(qobject_cast<ListEditWidget *>(editor)), QStringList{"b"});
    press(editor, "toolButton_cancel");
    QTRY_VERIFY(m_view->indexWidget(m_model->index(2, 3)) == nullptr);
    QCOMPARE(m_model->index(2, 3).data(Qt::EditRole).toStringList(), (QStringList{"a", "b"}));
    // Cancel is already a decision, so the deleted entry is given up without a question.
    QVERIFY(m_prompts->calls.isEmpty());
}

// Once OK, Cancel or an answer has settled the editor, resultList() has to return the same list
// without asking again, however often it is called.
void TestListEditWidget::settledEditorAsksOnce()
{
    auto w = standalone({"a", "b"});
    QVERIFY(w != nullptr);
    QSignalSpy commits(w.get(), &ListEditWidget::commitData);
    QSignalSpy closes(w.get(), &ListEditWidget::closeEditor);
    listOf(w.get())->setCurrentRow(0);
    press(w.get(), "toolButton_del");
    press(w.get(), "toolButton_cancel");
    // Cancel only closes: no commit is signalled, and the close signal carries the editor itself
    // as its first argument.
    QCOMPARE(commits.count(), 0);
    QCOMPARE(closes.count(), 1);
    QCOMPARE(closes.at(0).at(0).value<QWidget *>(), w.get());
    // The entries shown are down to "b", yet the result is the opening list.
    QCOMPARE(w->resultList(), (QStringList{"a", "b"}));

    // An undecided editor with changes asks once, then keeps the answer.
    auto asked = standalone({"a"});
    listOf(asked.get())->setCurrentRow(0);
    press(asked.get(), "toolButton_del");
    // Only one answer is queued for the two calls below; the second must reuse what the first one
    // settled.
    m_prompts->answers.enqueue(true);
    QCOMPARE(asked->resultList(), QStringList{});
    QCOMPARE(asked->resultList(), QStringList{});
    QCOMPARE(m_prompts->kinds(), QStringList{"question"});

    // Unchanged: nothing is asked, however often the list is fetched.
    auto same = standalone({"a"});
    QCOMPARE(same->resultList(), QStringList{"a"});
    QCOMPARE(same->resultList(), QStringList{"a"});
    // The one call counted here is the question from the editor above.
    QCOMPARE(m_prompts->calls.size(), 1);
}

// A stored list may hold empty texts, which the editor never commits; leaving it unchanged asks
// nothing and hands the list back as it was, so the cell keeps its value.
void TestListEditWidget::emptyEntriesFromTheValueAreNoChange()
{
    auto w = standalone({"", "a", ""});
    QVERIFY(w != nullptr);
    // The result equals the stored list, empty texts included. Comparing it with the cleaned list
    // "a" instead would make an untouched cell look changed.
    QCOMPARE(w->resultList(), (QStringList{"", "a", ""}));
    QVERIFY(m_prompts->calls.isEmpty());

    // A real change is still asked about, and the answer drops the empty texts.
    auto changed = standalone({"", "a"});
    QVERIFY(changed != nullptr);
    // Row 1 is "a". Deleting it leaves one empty text, which the commit drops, so the result is an
    // empty list.
    listOf(changed.get())->setCurrentRow(1);
    press(changed.get(), "toolButton_del");
    m_prompts->answers.enqueue(true);
    QCOMPARE(changed->resultList(), QStringList{});
    QCOMPARE(m_prompts->kinds(), QStringList{"question"});
}

// The cell's value may change while its editor is open (the same prompt edited through another
// row): the view hands the new value to the editor, which then shows it instead of the old one.
void TestListEditWidget::valueChangedWhileOpenReplacesTheEntries()
{
    QWidget *editor = openCell(1, 1);
    QVERIFY(editor != nullptr);
    auto *list = qobject_cast<ListEditWidget *>(editor);
    QVERIFY(list != nullptr);
    // The model announces the change and the view passes the new value to the open editor; the
    // test does not touch the editor itself.
    m_model->setData(m_model->index(1, 1), QStringList{"x", "y", "z"}, Qt::EditRole);
    QCOMPARE(entries(list), (QStringList{"x", "y", "z"}));
    // The stored list has to move along with the entries. Against the old one, the new entries
    // would count as the user's changes.
    QCOMPARE(list->storedList(), (QStringList{"x", "y", "z"}));
    press(editor, "toolButton_ok");
    QTRY_VERIFY(m_view->indexWidget(m_model->index(1, 1)) == nullptr);
    QCOMPARE(m_model->index(1, 1).data(Qt::EditRole).toStringList(), (QStringList{"x", "y", "z"}));
    QVERIFY(m_prompts->calls.isEmpty());

    // A standalone editor set twice shows the second list only.
    auto w = standalone({"a", "b"});
    QVERIFY(w != nullptr);
    w->setList({"c"});
    QCOMPARE(entries(w.get()), QStringList{"c"});
    QCOMPARE(w->resultList(), QStringList{"c"});
    QVERIFY(m_prompts->calls.isEmpty());
}

void TestListEditWidget::editButtons_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("expected");
    // -1 means no current entry, and -2 means that the test does not check it.
    QTest::addColumn<int>("currentAfter");
    // The current entry follows the one moved: "b" goes from row 1 to row 0 and stays current, so
    // repeated clicks move it further. At either end a move does nothing.
    QTest::newRow("up") << 1 << "toolButton_up" << QStringList{"b", "a", "c"} << 0;
    QTest::newRow("up on first") << 0 << "toolButton_up" << QStringList{"a", "b", "c"} << 0;
    QTest::newRow("down") << 1 << "toolButton_down" << QStringList{"a", "c", "b"} << 2;
    QTest::newRow("down on last") << 2 << "toolButton_down" << QStringList{"a", "b", "c"} << 2;
    QTest::newRow("up without current")
        << -1 << "toolButton_up" << QStringList{"a", "b", "c"} << -1;
    QTest::newRow("down without current")
        << -1 << "toolButton_down" << QStringList{"a", "b", "c"} << -1;
    QTest::newRow("delete") << 1 << "toolButton_del" << QStringList{"a", "c"} << -2;
    QTest::newRow("delete without current")
        << -1 << "toolButton_del" << QStringList{"a", "b", "c"} << -1;
    QTest::newRow("add below current")
        << 0 << "toolButton_add" << QStringList{"a", "", "b", "c"} << 1;
}

void TestListEditWidget::editButtons()
{
    QFETCH(int, current);
    QFETCH(QString, button);
    QFETCH(QStringList, expected);
    QFETCH(int, currentAfter);
    auto w = standalone({"a", "b", "c"});
    QVERIFY(w != nullptr);
    // A new editor has no current entry, so the rows with -1 need no setup.
    if (current >= 0)
        listOf(w.get())->setCurrentRow(current);
    // The temporary byte array lives until the end of the whole call, so the pointer taken from it
    // stays valid in press().
    press(w.get(), button.toLatin1().constData());
    QCOMPARE(entries(w.get()), expected);
    if (currentAfter != -2) // after a delete the view picks the next current entry itself
        QCOMPARE(listOf(w.get())->currentRow(), currentAfter);
}

void TestListEditWidget::doubleClickEditsEntry()
{
    auto w = standalone({"a", "b"});
    QVERIFY(w != nullptr);
    QListWidget *list = listOf(w.get());
    // Entries cannot be edited until the double click makes the chosen one editable.
    QVERIFY(!(list->item(1)->flags() & Qt::ItemIsEditable));
    const QPoint at = list->visualItemRect(list->item(1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(list->item(1)->flags() & Qt::ItemIsEditable);
    QWidget *line = list->indexWidget(list->model()->index(1, 0));
    QVERIFY(line != nullptr);
    // Selecting all first makes the typed text replace "b"; the result could otherwise contain
    // both.
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(line, "bee");
    // Confirming takes the text still being typed.
    QSignalSpy commits(w.get(), &ListEditWidget::commitData);
    press(w.get(), "toolButton_ok");
    QCOMPARE(commits.count(), 1);
    QCOMPARE(w->resultList(), (QStringList{"a", "bee"}));
}

// A candidate has two parts around the bar: the menu shows the second, and the list receives the
// first. Choosing "C2:报价" thus adds "C2". The blank candidate gives no menu entry.
void TestListEditWidget::helpMenu()
{
    auto w = standalone({}, {"C1|C1:问候", "", "C2|C2:报价"});
    QVERIFY(w != nullptr);
    m_prompts->menuChoices.enqueue(QStringLiteral("C2:报价"));
    press(w.get(), "toolButton_help");
    QCOMPARE(m_prompts->kinds(), QStringList{"menu"});
    QCOMPARE(lastMenu(*m_prompts), (QStringList{"C1:问候", "C2:报价"}));
    // The menu opens just below the button.
    auto *button = w->findChild<QToolButton *>("toolButton_help");
    QCOMPARE(m_prompts->calls.last().pos, button->mapToGlobal(QPoint(0, button->height())));
    QVERIFY(m_prompts->calls.last().hasParent);
    QCOMPARE(entries(w.get()), QStringList{"C2"});

    // Choosing a candidate that is already in the list must not add it twice.
    m_prompts->menuChoices.enqueue(QStringLiteral("C2:报价"));
    press(w.get(), "toolButton_help");
    QCOMPARE(entries(w.get()), QStringList{"C2"});

    // Closing the menu without a choice changes nothing.
    press(w.get(), "toolButton_help");
    QCOMPARE(m_prompts->kinds(), (QStringList{"menu", "menu", "menu"}));
    QCOMPARE(entries(w.get()), QStringList{"C2"});
}

// The menu lists the document's synonym groups, and a choice goes into the list as "W." plus the
// group's name. With a current entry it replaces that entry, so "x" becomes "W.价格" and "y" stays.
void TestListEditWidget::wordMenu()
{
    auto w = standalone({"x", "y"});
    QVERIFY(w != nullptr);
    listOf(w.get())->setCurrentRow(0);
    m_prompts->menuChoices.enqueue(QStringLiteral("价格"));
    press(w.get(), "toolButton_word");
    QCOMPARE(lastMenu(*m_prompts), (QStringList{"价格", "地址"}));
    auto *button = w->findChild<QToolButton *>("toolButton_word");
    QCOMPARE(m_prompts->calls.last().pos, button->mapToGlobal(QPoint(0, button->height())));
    QCOMPARE(entries(w.get()), (QStringList{"W.价格", "y"}));

    // The same reference in another letter case is not added again.
    auto other = standalone({"w.价格"});
    // The first editor's menu call has to go, as the check below expects exactly one.
    m_prompts->clear();
    m_prompts->menuChoices.enqueue(QStringLiteral("价格"));
    press(other.get(), "toolButton_word");
    QCOMPARE(m_prompts->kinds(), QStringList{"menu"});
    QCOMPARE(entries(other.get()), QStringList{"w.价格"});

    // Without a current entry the reference is appended.
    m_prompts->menuChoices.enqueue(QStringLiteral("地址"));
    press(other.get(), "toolButton_word");
    QCOMPARE(entries(other.get()), (QStringList{"w.价格", "W.地址"}));
}

// Without any synonym groups the menu is still asked for, just with no entries, and the list stays
// as it was.
void TestListEditWidget::wordMenuWithoutGroups()
{
    JsonValue *bare = jv_parse(R"({"flow": {}})");
    setCurrentDocumentRoot(jv_object(bare));
    auto w = standalone({"x"});
    press(w.get(), "toolButton_word");
    QCOMPARE(m_prompts->kinds(), QStringList{"menu"});
    QCOMPARE(lastMenu(*m_prompts), QStringList{});
    QCOMPARE(entries(w.get()), QStringList{"x"});
    // The fixture's root is put back before the temporary document is freed, so the root does not
    // point at freed memory.
    setCurrentDocumentRoot(jv_object(m_doc));
    jv_free(bare);
}

// A group whose name was edited down to nothing is still a group: picking it inserts "W.".
void TestListEditWidget::wordMenuGroupWithEmptyName()
{
    JsonValue *doc = jv_parse(R"({"synonym": {"价格": [], "": ["x"]}, "flow": {}})");
    QVERIFY(doc != nullptr);
    setCurrentDocumentRoot(jv_object(doc));
    auto w = standalone({"a"});
    m_prompts->menuChoices.enqueue(QStringLiteral(""));
    press(w.get(), "toolButton_word");
    // The results are copied out and the document is put back before anything is compared. A
    // failing QCOMPARE leaves the test at once, which would skip both the restore and the free.
    const QStringList shown = lastMenu(*m_prompts);
    const QStringList after = entries(w.get());
    setCurrentDocumentRoot(jv_object(m_doc));
    jv_free(doc);
    QCOMPARE(shown, (QStringList{"价格", ""}));
    QCOMPARE(after, (QStringList{"a", "W."}));
}

void TestListEditWidget::fileImport_data()
{
    QTest::addColumn<quint32>("rate");
    QTest::addColumn<quint16>("channels");
    QTest::addColumn<bool>("readOnly");   // the user protected the file (0444)
    QTest::addColumn<QString>("warning"); // empty: imported
    // The refusal, then what is supported.
    const QString refused = QStringLiteral("文件格式不支持！\n支持的格式：16 位 PCM、A-law 或 "
                                           "µ-law 编码，单声道或立体声，采样率为 8000 Hz 的"
                                           "整数倍（如 8000、16000、48000 Hz）。");
    // The value types must match the columns exactly, hence the u suffix and the quint16 casts.
    QTest::newRow("16 kHz stereo") << 16000u << quint16(2) << false << QString();
    QTest::newRow("8 kHz mono") << 8000u << quint16(1) << false << QString();
    QTest::newRow("44.1 kHz refused") << 44100u << quint16(1) << false << refused;
    QTest::newRow("44.1 kHz read-only refused") << 44100u << quint16(1) << true << refused;
    // Converted but not written back: the name must not go into the list.
    QTest::newRow("16 kHz read-only not rewritten")
        << 16000u << quint16(2) << true << QStringLiteral("文件写入失败！");
}

// Imports a file that already lies in the script's folder. A supported file is converted in place
// after a question; a refused or unwritable one must leave both the list and the file's bytes as
// they were.
void TestListEditWidget::fileImport()
{
    QFETCH(quint32, rate);
    QFETCH(quint16, channels);
    QFETCH(bool, readOnly);
    QFETCH(QString, warning);
    const bool imported = warning.isEmpty();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("welcome.wav"));
    QVERIFY(writeWav(path, rate, channels));
    if (readOnly)
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QFile original(path);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    // The file lies in the script's folder: converted in place once the user agrees.
    const QString folder = dir.path();
    setScriptFolderSource([folder] { return folder; });
    // Multiples of 8000 are taken: 16000 % 8000 is 0, while 44100 % 8000 is 4100.
    const bool taken = rate % 8000 == 0;

    auto w = standalone({"a"});
    QVERIFY(w != nullptr);
    m_prompts->files.enqueue(path);
    // Queued for each row, though a refused rate never gets as far as the question.
    m_prompts->answers.enqueue(true);
    press(w.get(), "toolButton_file");
    QCOMPARE(m_prompts->calls.at(0).kind, QStringLiteral("openFile"));
    QCOMPARE(m_prompts->calls.at(0).text, QStringLiteral("wave file (*.wav)"));
    QCOMPARE(m_prompts->calls.at(0).caption, QString());
    QVERIFY(!m_prompts->calls.at(0).hasParent);
    // Only a file the importer takes is asked about.
    if (taken)
        QCOMPARE(m_prompts->calls.takeAt(1).kind, QStringLiteral("question"));

    if (imported) {
        QCOMPARE(m_prompts->calls.size(), 1);
        QCOMPARE(entries(w.get()), (QStringList{"a", "welcome.wav"}));
        const WavHeader h = readHeader(path);
        QCOMPARE(h.rate, 8000u);
        QCOMPARE(h.channels, quint16(1));
        QCOMPARE(h.bits, quint16(16));
    } else {
        QCOMPARE(m_prompts->kinds(), (QStringList{"openFile", "warning"}));
        QCOMPARE(m_prompts->calls.at(1).caption, QString());
        QCOMPARE(m_prompts->calls.at(1).text, warning);
        QCOMPARE(entries(w.get()), QStringList{"a"});
        QVERIFY(original.open(QIODevice::ReadOnly));
        // The whole content is compared, so even a partial rewrite would show.
        QCOMPARE(original.readAll(), before);
    }

    // A cancelled dialog does nothing.
    m_prompts->clear();
    // No file is queued this time, which the scripted dialog treats as cancelled.
    press(w.get(), "toolButton_file");
    QCOMPARE(m_prompts->kinds(), QStringList{"openFile"});
    QCOMPARE(entries(w.get()).size(), imported ? 2 : 1);
}

// With a current entry the imported name takes that entry's place; without one it is appended, as
// fileImport() shows.
void TestListEditWidget::fileReplacesCurrentEntry()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("问候.wav"));
    QVERIFY(writeWav(path, 16000, 1));
    const QString folder = dir.path();
    setScriptFolderSource([folder] { return folder; });
    m_prompts->answers.enqueue(true);
    auto w = standalone({"a", "b"});
    QListWidget *list = listOf(w.get());
    list->setCurrentRow(0);
    // An entry still open for typing is committed before the file replaces it.
    list->item(0)->setFlags(list->item(0)->flags() | Qt::ItemIsEditable);
    list->editItem(list->item(0));
    QVERIFY(list->indexWidget(list->model()->index(0, 0)) != nullptr);
    m_prompts->files.enqueue(path);
    press(w.get(), "toolButton_file");
    // The line must be closed by now. If it were still open, its old text could be written over
    // the new name later.
    QVERIFY(list->indexWidget(list->model()->index(0, 0)) == nullptr);
    QCOMPARE(entries(w.get()), (QStringList{"问候.wav", "b"}));
    QCOMPARE(readHeader(path).rate, 8000u);
}

void TestListEditWidget::listenPlaysTheCurrentEntry_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<int>("current"); // -1: none
    QTest::addColumn<QString>("warning");
    QTest::newRow("the current entry")
        << QStringList{"a.wav", "b.wav"} << 1 << QString("找不到声音文件“b.wav”");
    // Without a current entry the list is played from the top. "您好" is not a sound file and is
    // passed over, so a.wav is the first one missed.
    QTest::newRow("no current entry: the list in order")
        << QStringList{"您好", "a.wav", "b.wav"} << -1 << QString("找不到声音文件“a.wav”");
    // A current entry is played alone: a.wav further down is not used in its place, and the
    // warning says there is nothing to listen to.
    QTest::newRow("a text to speak")
        << QStringList{"您好", "a.wav"} << 0 << QString("没有可试听的声音文件。");
}

void TestListEditWidget::listenPlaysTheCurrentEntry()
{
    QFETCH(QStringList, list);
    QFETCH(int, current);
    QFETCH(QString, warning);
    QTemporaryDir dir;
    const QString folder = dir.path();
    setScriptFolderSource([folder] { return folder; });
    auto w = standalone(list);
    // Passing -1 clears the current entry, so the same call serves all rows.
    listOf(w.get())->setCurrentRow(current);
    press(w.get(), "toolButton_listen");
    // None of the files is on disk: the first one played is named in the warning.
    QTRY_COMPARE(m_prompts->kinds(), QStringList{"warning"});
    // Only the start is compared, as the message may go on after the file name.
    QVERIFY2(m_prompts->calls.at(0).text.startsWith(warning),
             qPrintable(m_prompts->calls.at(0).text));
    QCOMPARE(m_prompts->calls.at(0).caption, QString("试听"));
    // The list is as it was.
    QCOMPARE(entries(w.get()), list);
}

void TestListEditWidget::fileImportKeepsOriginals_data()
{
    QTest::addColumn<QString>("scriptFolder"); // below the test's folder; "-": none
    QTest::addColumn<QString>("chosen");       // the file chosen, below the test's folder
    QTest::addColumn<QString>("taken");        // a file already at the copy's place; empty: none
    QTest::addColumn<QStringList>("asked");    // what is asked after the file dialog
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("written"); // the file converted; empty: none
    QTest::addColumn<bool>("originalKept");

    const QStringList none;
    const QStringList question{"question"};
    // The studio recording stays as it was; the server and the check find the copy by its name.
    QTest::newRow("outside: converted into a copy in the script's folder")
        << "script"
        << "studio/welcome.wav"
        << "" << none << false << "script/welcome.wav" << true;
    QTest::newRow("a subfolder of the script's folder counts as outside")
        << "script"
        << "script/raw/welcome.wav"
        << "" << none << false << "script/welcome.wav" << true;
    // The chosen file is not at risk here; the question is about the file already lying where the
    // copy would go. Declining leaves both files alone and adds nothing to the list.
    QTest::newRow("outside, name taken in the script's folder, kept")
        << "script"
        << "studio/welcome.wav"
        << "script/welcome.wav" << question << false << "" << true;
    QTest::newRow("outside, name taken in the script's folder, replaced")
        << "script"
        << "studio/welcome.wav"
        << "script/welcome.wav" << question << true << "script/welcome.wav" << true;
    QTest::newRow("inside, declined: nothing written") << "script"
                                                       << "script/welcome.wav"
                                                       << "" << question << false << "" << true;
    QTest::newRow("inside, accepted: converted in place")
        << "script"
        << "script/welcome.wav"
        << "" << question << true << "script/welcome.wav" << false;
    // With no script folder there is nowhere to put a copy, so the chosen file itself would be
    // overwritten and the question comes first.
    QTest::newRow("a script not saved yet: in place, after the question")
        << "-"
        << "studio/welcome.wav"
        << "" << question << false << "" << true;
}

// Runs one import per row and checks four things: what was asked, what entered the list, which
// file was converted, and which files kept their bytes.
void TestListEditWidget::fileImportKeepsOriginals()
{
    QFETCH(QString, scriptFolder);
    QFETCH(QString, chosen);
    QFETCH(QString, taken);
    QFETCH(QStringList, asked);
    QFETCH(bool, answer);
    QFETCH(QString, written);
    QFETCH(bool, originalKept);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString chosenPath = dir.filePath(chosen);
    QVERIFY(QDir().mkpath(QFileInfo(chosenPath).absolutePath()));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("script"))));
    QVERIFY(writeWav(chosenPath, 48000, 2));
    // Read inside a lambda so that the file is closed again before the import opens it.
    const QByteArray original = [&] {
        QFile f(chosenPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // These bytes are not a WAV file, so a conversion or a copy over them cannot go unnoticed.
    const QByteArray takenBytes = "not converted by the editor";
    if (!taken.isEmpty()) {
        QFile f(dir.filePath(taken));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(takenBytes);
    }
    // An empty folder stands for a script that has not been saved.
    const QString folder = scriptFolder == "-" ? QString() : dir.filePath(scriptFolder);
    setScriptFolderSource([folder] { return folder; });

    auto w = standalone({"a"});
    m_prompts->files.enqueue(chosenPath);
    m_prompts->answers.enqueue(answer);
    press(w.get(), "toolButton_file");
    // The file dialog comes first in each row; once it is taken out, the remaining calls can be
    // compared with the expected list directly.
    QCOMPARE(m_prompts->calls.takeFirst().kind, QStringLiteral("openFile"));
    QCOMPARE(m_prompts->kinds(), asked);
    // This text belongs to overwriting the chosen file. Rows with a file already at the copy's
    // place ask about that file instead, and only the kind of that question is checked.
    if (!asked.isEmpty() && taken.isEmpty()) {
        // Before a file is overwritten, what is lost is named.
        QCOMPARE(m_prompts->calls.at(0).caption, QStringLiteral("提醒"));
        QCOMPARE(m_prompts->calls.at(0).text,
                 QStringLiteral("将转换为 8000 Hz 单声道 16 位 PCM 并去掉首尾的静音，覆盖 "
                                "welcome.wav（现为 48000 Hz 立体声）。原来的采样率、声道和首尾的"
                                "录音无法恢复。\n是否继续？"));
    }

    // The list gets the bare file name, not the path, both for a copy and for a conversion in
    // place.
    QCOMPARE(entries(w.get()),
             written.isEmpty() ? QStringList{"a"} : (QStringList{"a", "welcome.wav"}));
    if (!written.isEmpty()) {
        const WavHeader h = readHeader(dir.filePath(written));
        QCOMPARE(h.rate, 8000u);
        QCOMPARE(h.channels, quint16(1));
    }
    QFile now(chosenPath);
    QVERIFY(now.open(QIODevice::ReadOnly));
    // The bytes may differ only in the row where the user accepted the conversion in place.
    QCOMPARE(now.readAll() == original, originalKept);
    if (!taken.isEmpty() && written.isEmpty()) {
        QFile kept(dir.filePath(taken));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), takenBytes);
    }
}

void TestListEditWidget::delegateGeometry_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("columnWidth");
    QTest::addColumn<bool>("above");
    QTest::newRow("top row, narrow cell") << 0 << 150 << false;
    QTest::newRow("top row, wide cell") << 0 << 400 << false;
    QTest::newRow("bottom row") << 3 << 400 << true;
}

// Checks where the delegate puts the editor: below the cell when there is room, otherwise above
// it.
void TestListEditWidget::delegateGeometry()
{
    QFETCH(int, row);
    QFETCH(int, columnWidth);
    QFETCH(bool, above);
    m_view->setColumnWidth(2, columnWidth);
    // The height comes from an editor with the same flags as the delegate of column 2, so the test
    // does not depend on a fixed pixel value for it.
    const int hint = ListEditWidget(false, false, {}).sizeHint().height();
    const QRect first = m_view->visualRect(m_model->index(0, 2));
    // Room below the first row, but not below the last.
    const int height = first.bottom() + hint + 10;
    // The view is resized as a whole, so the height of its header and frame, the difference
    // between view and viewport, is added to reach the viewport height wanted.
    m_view->resize(m_view->width(), height + m_view->height() - m_view->viewport()->height());
    QTRY_COMPARE(m_view->viewport()->height(), height);
    // Makes sure the setup is meaningful: an editor placed below the last row would really stick
    // out of the viewport, whose last pixel row is height - 1.
    QVERIFY(m_view->visualRect(m_model->index(3, 2)).bottom() + hint > height - 1);
    QWidget *editor = openCell(row, 2);
    QVERIFY(editor != nullptr);
    // Read after the editor has opened, since making a cell current can scroll the view.
    const QRect r = m_view->visualRect(m_model->index(row, 2));
    QCOMPARE(editor->sizeHint().height(), hint);
    // QRect::bottom() is the last pixel row inside the cell, so an editor placed below overlaps
    // the cell by one pixel; one placed above ends right before the cell's top.
    QCOMPARE(editor->pos(), QPoint(r.left(), above ? r.top() - hint : r.bottom()));
    // Narrower editors are widened to the cell; wider ones keep their width.
    QCOMPARE(editor->width(), qMax(296, columnWidth));
}

void TestListEditWidget::delegateColumnsShowTheirButtons()
{
    // What one table column should show; the flags match those given to its delegate in init().
    struct Expect
    {
        int column;
        bool word;
        bool file;
    };
    for (const Expect &e :
         {Expect{1, true, false}, Expect{2, false, false}, Expect{3, false, true}}) {
        QWidget *editor = openCell(0, e.column);
        QVERIFY(editor != nullptr);
        QCOMPARE(editor->findChild<QToolButton *>("toolButton_word")->isVisible(), e.word);
        QCOMPARE(editor->findChild<QToolButton *>("toolButton_file")->isVisible(), e.file);
        QVERIFY(!editor->findChild<QToolButton *>("toolButton_help")->isVisible());
        press(editor, "toolButton_cancel");
        // The cell must be free of the old editor before the loop opens the next one in the same
        // row.
        QTRY_VERIFY(m_view->indexWidget(m_model->index(0, e.column)) == nullptr);
    }
}

// Supplies main() with an application object and runs the class. The generated moc code is
// included after it because the Q_OBJECT class is declared in a source file, and that code needs
// the full class definition.
QTEST_MAIN(TestListEditWidget)
#include "tst_listeditwidget.moc"
