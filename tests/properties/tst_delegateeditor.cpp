// The property delegates' closing of an editor: the editor's parent widget is repainted (an
// editor may cover more than its cell) and the editor is deleted once control returns to the
// event loop, not at once.

#include "properties/comboboxdelegate.h"
#include "properties/dynamiceditdelegate.h"
#include "properties/listeditdelegate.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QStandardItemModel>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

using DelegateMaker = std::function<QStyledItemDelegate *()>;

} // namespace

Q_DECLARE_METATYPE(DelegateMaker)

class TestDelegateEditor : public QObject
{
    Q_OBJECT

private slots:
    void closingRepaintsAndDeletesLater_data();
    void closingRepaintsAndDeletesLater();
};

void TestDelegateEditor::closingRepaintsAndDeletesLater_data()
{
    QTest::addColumn<DelegateMaker>("make");
    QTest::newRow("combo box") << DelegateMaker([] {
        return new ComboboxDelegate({"a", "b"}, false);
    });
    QTest::newRow("property value") << DelegateMaker([] { return new DynamicEditDelegate(); });
    QTest::newRow("list") << DelegateMaker([] { return new ListEditDelegate(true, true); });
}

void TestDelegateEditor::closingRepaintsAndDeletesLater()
{
    QFETCH(DelegateMaker, make);
    std::unique_ptr<QStyledItemDelegate> delegate(make());
    QStandardItemModel model(1, 1);
    QWidget parent;
    parent.resize(300, 200);
    QPointer<QWidget> editor = new QWidget(&parent);
    PaintCounter counter;
    parent.installEventFilter(&counter);
    parent.show();
    QTRY_VERIFY(counter.paints > 0);
    QTest::qWait(20);
    counter.paints = 0;

    delegate->destroyEditor(editor, model.index(0, 0));
    // processEvents() leaves deferred deletions alone: the repaint is asked for by the delegate,
    // not brought about by the editor's deletion.
    QElapsedTimer clock;
    clock.start();
    while (counter.paints == 0 && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QVERIFY(editor != nullptr);
    QVERIFY(counter.paints > 0);
    QTRY_VERIFY(editor == nullptr);
}

QTEST_MAIN(TestDelegateEditor)
#include "tst_delegateeditor.moc"
