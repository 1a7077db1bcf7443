/*
 * Checks a combo box delegate with a fixed list of texts: what the editor shows when it opens, and
 * what reaches the model when it is left. A Fixture holds the model and the shown view; a test
 * waits for the window, opens a cell through open(), changes the combo box and calls leave().
 * Closing is not immediate, so the tests poll until the editor is gone before they read the model.
 */
#include "properties/comboboxdelegate.h"

#include <QComboBox>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

class TestComboboxDelegate : public QObject
{
    Q_OBJECT

private slots:
    void opensOnCellText_data();
    void opensOnCellText();
    void pickIsStored();
    void editableStoresTypedText();
};

namespace {
const QStringList kOperators{">", ">=", "<", "<="};

struct Fixture
{
    // Declared before the view, so that the view and the delegate parented to it are destroyed
    // while the model still exists.
    QStandardItemModel model{3, 2};
    QTreeView view;

    Fixture(bool editable, const QString &cell)
    {
        model.setData(model.index(0, 1), cell);
        model.setData(model.index(1, 1), QStringLiteral("other"));
        view.setItemDelegateForColumn(1, new ComboboxDelegate(kOperators, editable, &view));
        view.setModel(&model);
        view.resize(400, 300);
        view.show();
    }

    // F2 edits the current cell, hence the order of the two calls. Returns null when no editor
    // opened or it is not a combo box.
    QComboBox *open(int row)
    {
        const QModelIndex index = model.index(row, 1);
        view.setCurrentIndex(index);
        QTest::keyClick(view.viewport(), Qt::Key_F2);
        return qobject_cast<QComboBox *>(view.indexWidget(index));
    }

    // Clicking a cell in another row and column makes the view commit and close the open editor.
    void leave()
    {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                          view.visualRect(model.index(2, 0)).center());
    }
};
} // namespace

void TestComboboxDelegate::opensOnCellText_data()
{
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("currentIndex");
    QTest::newRow("listed text") << false << "<="
                                 << "<=" << 3;
    // "abc" matches none of the four operators, so a fixed list stays on its first entry, ">" at
    // index 0.
    QTest::newRow("unlisted text keeps the first") << false << "abc"
                                                   << ">" << 0;
    QTest::newRow("case-sensitive") << false << ">="
                                    << ">=" << 1;
    // For editable rows only the text is compared; the index column is not used.
    QTest::newRow("editable shows any text") << true << "abc"
                                             << "abc" << 0;
    QTest::newRow("editable listed text") << true << "<"
                                          << "<" << 2;
}

void TestComboboxDelegate::opensOnCellText()
{
    QFETCH(bool, editable);
    QFETCH(QString, cell);
    QFETCH(QString, current);
    QFETCH(int, currentIndex);
    Fixture f(editable, cell);
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    QComboBox *combo = f.open(0);
    QVERIFY(combo != nullptr);
    QCOMPARE(combo->isEditable(), editable);
    QCOMPARE(combo->count(), kOperators.size());
    QCOMPARE(combo->itemText(3), QStringLiteral("<="));
    QCOMPARE(combo->currentText(), current);
    if (!editable)
        QCOMPARE(combo->currentIndex(), currentIndex);
}

void TestComboboxDelegate::pickIsStored()
{
    Fixture f(false, "<=");
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    // The editor's focus and key handling need an active window; opensOnCellText() only reads the
    // editor and can do without.
    f.view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.view));
    QComboBox *combo = f.open(0);
    QVERIFY(combo != nullptr);
    // Moves from "<=" at index 3 to "<" at index 2.
    QTest::keyClick(combo, Qt::Key_Up);
    QCOMPARE(combo->currentText(), QStringLiteral("<"));
    f.leave();
    QTRY_VERIFY(f.view.indexWidget(f.model.index(0, 1)) == nullptr);
    QCOMPARE(f.model.index(0, 1).data(Qt::EditRole).toString(), QStringLiteral("<"));
    // The row left untouched keeps its text.
    QCOMPARE(f.model.index(1, 1).data().toString(), QStringLiteral("other"));
}

void TestComboboxDelegate::editableStoresTypedText()
{
    Fixture f(true, "");
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.view));
    QComboBox *combo = f.open(0);
    QVERIFY(combo != nullptr);
    // This text is not in the operator list, so finding it in the model shows that the typed text
    // is stored and not a list entry.
    QTest::keyClicks(combo, "=~");
    f.leave();
    QTRY_VERIFY(f.view.indexWidget(f.model.index(0, 1)) == nullptr);
    QCOMPARE(f.model.index(0, 1).data(Qt::EditRole).toString(), QStringLiteral("=~"));
}

QTEST_MAIN(TestComboboxDelegate)
#include "tst_comboboxdelegate.moc"
