/*
 * Drives a check box delegate on column 1 of a real tree view with mouse and key events, and reads
 * the result back from the model's edit role. init() builds a new model and a shown, active view
 * before each test function and each data row, and cleanup() drops them, so no toggled value leaks
 * into the next run. The painting test needs no view: it renders cells into images and compares
 * those.
 */
#include "properties/checkboxdelegate.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>
#include <memory>

class TestCheckBoxDelegate : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void boxIsCentred();
    void clickOnBoxToggles_data();
    void clickOnBoxToggles();
    void clicksThatChangeNothing_data();
    void clicksThatChangeNothing();
    void keys_data();
    void keys();
    void readOnlyCellIsNotToggled();
    void paintsBoxOnlyInEditableCells();

private:
    QModelIndex cell(int row) const { return m_model->index(row, 1); }
    // Viewport coordinates of the middle of the box. The box comes from the delegate's own
    // checkBoxRect(), so the clicks follow the box if its size changes.
    QPoint boxCentre(int row) const
    {
        return CheckBoxDelegate::checkBoxRect(m_view->visualRect(cell(row))).center();
    }

    std::unique_ptr<QStandardItemModel> m_model;
    std::unique_ptr<QTreeView> m_view;
};

void TestCheckBoxDelegate::init()
{
    // Row 0 is the editable cell and row 1 the read-only one. Both start as the text "1", so a
    // toggle shows up as a change of value.
    m_model = std::make_unique<QStandardItemModel>(3, 2);
    m_model->setData(cell(0), QStringLiteral("1"));
    m_model->setData(cell(1), QStringLiteral("1"));
    m_model->itemFromIndex(cell(1))->setEditable(false);
    m_view = std::make_unique<QTreeView>();
    // A view does not take ownership of a delegate set on it, so the delegate is parented to the
    // view and goes with it.
    m_view->setItemDelegateForColumn(1, new CheckBoxDelegate(m_view.get()));
    m_view->setModel(m_model.get());
    m_view->resize(400, 300);
    m_view->show();
    // The cell rectangles and key delivery used later need a window that is really shown and
    // active. A failure here makes Qt Test skip the test function.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
}

void TestCheckBoxDelegate::cleanup()
{
    // The view goes first because it still refers to the model.
    m_view.reset();
    m_model.reset();
}

void TestCheckBoxDelegate::boxIsCentred()
{
    const QRect r = CheckBoxDelegate::checkBoxRect(QRect(10, 20, 101, 31));
    QVERIFY(r.width() > 0 && r.height() > 0);
    // With integer halves the centre is at x = 10 + 50 = 60 and y = 20 + 15 = 35. A box 13 wide
    // would have to start at 60 - 6 = 54.
    QCOMPARE(r.left(), 10 + 101 / 2 - r.width() / 2);
    QCOMPARE(r.top(), 20 + 31 / 2 - r.height() / 2);
}

void TestCheckBoxDelegate::clickOnBoxToggles_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("after");
    // The expected states follow QVariant's conversion of text to bool, which ignores case: "0"
    // and "false" are unchecked, while other text such as "yes" is checked, so its first click
    // gives false.
    QTest::newRow("1") << "1" << false;
    QTest::newRow("0") << "0" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("false") << "false" << true;
    QTest::newRow("FaLsE") << "FaLsE" << true;
    QTest::newRow("true") << "true" << false;
    QTest::newRow("any other text") << "yes" << false;
}

void TestCheckBoxDelegate::clickOnBoxToggles()
{
    QFETCH(QString, value);
    QFETCH(bool, after);
    m_model->setData(cell(0), value);
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, boxCentre(0));
    const QVariant stored = cell(0).data(Qt::EditRole);
    // The type is checked separately because a stored text "true" would also pass the toBool()
    // comparison.
    QCOMPARE(stored.userType(), int(QMetaType::Bool));
    QCOMPARE(stored.toBool(), after);
    // A second click toggles back.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, boxCentre(0));
    QCOMPARE(cell(0).data(Qt::EditRole).toBool(), !after);
}

void TestCheckBoxDelegate::clicksThatChangeNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("beside the box") << "beside";
    QTest::newRow("right click on the box") << "right";
    QTest::newRow("double click beside the box") << "double";
}

void TestCheckBoxDelegate::clicksThatChangeNothing()
{
    QFETCH(QString, kind);
    const QRect r = m_view->visualRect(cell(0));
    // One pixel inside the cell's edge is still in the cell but well away from the centred box.
    if (kind == QLatin1String("beside"))
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(r.left() + 1, r.center().y()));
    else if (kind == QLatin1String("right"))
        QTest::mouseClick(m_view->viewport(), Qt::RightButton, Qt::NoModifier, boxCentre(0));
    else
        QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier,
                           QPoint(r.right() - 1, r.center().y()));
    QCOMPARE(cell(0).data(Qt::EditRole), QVariant(QStringLiteral("1")));
    // A double click normally opens an editor; no index widget means that none was opened.
    QVERIFY(m_view->indexWidget(cell(0)) == nullptr);
}

void TestCheckBoxDelegate::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("toggles");
    QTest::newRow("space") << int(Qt::Key_Space) << true;
    QTest::newRow("select") << int(Qt::Key_Select) << true;
    QTest::newRow("letter") << int(Qt::Key_A) << false;
}

void TestCheckBoxDelegate::keys()
{
    QFETCH(int, key);
    QFETCH(bool, toggles);
    // The view hands key presses to its current cell, so the cell must be made current first.
    m_view->setCurrentIndex(cell(0));
    // Sent as an event: Qt Test cannot type keys without a character, such as the select key.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(m_view.get(), &press);
    if (toggles)
        QCOMPARE(cell(0).data(Qt::EditRole), QVariant(false));
    else
        QCOMPARE(cell(0).data(Qt::EditRole), QVariant(QStringLiteral("1")));
}

void TestCheckBoxDelegate::readOnlyCellIsNotToggled()
{
    // Mouse and keyboard are both tried on the row that init() made read-only.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, boxCentre(1));
    m_view->setCurrentIndex(cell(1));
    QTest::keyClick(m_view->viewport(), Qt::Key_Space);
    QCOMPARE(cell(1).data(Qt::EditRole), QVariant(QStringLiteral("1")));
}

// Renders one cell with the delegate into an image.
static QImage render(QAbstractItemDelegate *delegate, const QModelIndex &index)
{
    QImage image(80, 24, QImage::Format_ARGB32);
    // A new QImage has undefined pixels; without the fill, two renderings of the same cell could
    // differ.
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    option.state = QStyle::State_Enabled;
    option.font = QApplication::font();
    option.fontMetrics = QFontMetrics(option.font);
    delegate->paint(&painter, option, index);
    return image;
}

void TestCheckBoxDelegate::paintsBoxOnlyInEditableCells()
{
    QStandardItemModel model(4, 1);
    const QStringList values{"1", "true", "0", "1"};
    for (int r = 0; r < 4; ++r)
        model.setData(model.index(r, 0), values.at(r));
    // item() returns null for a cell that was never given data, so this has to follow the
    // setData() loop.
    model.item(3)->setEditable(false);
    CheckBoxDelegate delegate;
    const QImage one = render(&delegate, model.index(0, 0));
    // Both texts are checked and no text is drawn, so the pictures are the same.
    QCOMPARE(render(&delegate, model.index(1, 0)), one);
    QVERIFY(render(&delegate, model.index(2, 0)) != one);
    // A read-only cell shows its text as the plain delegate does.
    QStyledItemDelegate plain;
    QCOMPARE(render(&delegate, model.index(3, 0)), render(&plain, model.index(3, 0)));
    // Rows 0 and 3 hold the same text "1", so the difference comes from the editable flag alone.
    QVERIFY(render(&delegate, model.index(3, 0)) != one);
}

QTEST_MAIN(TestCheckBoxDelegate)
#include "tst_checkboxdelegate.moc"
