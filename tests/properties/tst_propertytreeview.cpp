#include "properties/propertytreeview.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QStandardItemModel>
#include <QtTest>

#include <memory>

class TestPropertyTreeView : public QObject
{
    Q_OBJECT

private slots:
    void switchingModelsKeepsOneSelectionModel_data();
    void switchingModelsKeepsOneSelectionModel();
};

namespace {

std::unique_ptr<QStandardItemModel> modelOf(const QString &name)
{
    auto model = std::make_unique<QStandardItemModel>(2, 2);
    model->setItem(0, 0, new QStandardItem(name));
    return model;
}

// The view's and its header's, which it makes its own way.
int selectionModelsOf(const QTreeView &view)
{
    return view.findChildren<QItemSelectionModel *>(QString(), Qt::FindDirectChildrenOnly).size()
           + view.header()
                 ->findChildren<QItemSelectionModel *>(QString(), Qt::FindDirectChildrenOnly)
                 .size();
}

} // namespace

void TestPropertyTreeView::switchingModelsKeepsOneSelectionModel_data()
{
    QTest::addColumn<bool>("deleteBetween");
    QTest::addColumn<bool>("throughNothing");
    QTest::newRow("model to model") << false << false;
    QTest::newRow("through no model") << false << true;
    QTest::newRow("previous model deleted first") << true << false;
}

// Each click on a node or link gives the view that item's model; the view must not keep a
// selection model for every model it was ever given.
void TestPropertyTreeView::switchingModelsKeepsOneSelectionModel()
{
    QFETCH(bool, deleteBetween);
    QFETCH(bool, throughNothing);
    PropertyTreeView view;
    auto first = modelOf(QStringLiteral("first"));
    auto second = modelOf(QStringLiteral("second"));
    view.setModel(first.get());
    QPointer<QItemSelectionModel> previous = view.selectionModel();
    for (int i = 0; i < 50; ++i) {
        if (throughNothing)
            view.setModel(nullptr);
        std::unique_ptr<QStandardItemModel> spare;
        if (deleteBetween) {
            // The model goes (an item deleted) while the view still shows it.
            spare = std::move(i % 2 == 0 ? first : second);
            spare.reset();
            (i % 2 == 0 ? first : second) = modelOf(QStringLiteral("again"));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QStandardItemModel *next = (i % 2 == 0 ? second : first).get();
        view.setModel(next);
        QCOMPARE(view.model(), next);
        QVERIFY(view.selectionModel() != nullptr);
        QCOMPARE(view.selectionModel()->model(), next);
        QCOMPARE(view.header()->selectionModel(), view.selectionModel());
        QVERIFY(previous.isNull());
        previous = view.selectionModel();
        QCOMPARE(selectionModelsOf(view), 1);
    }
    // The current selection model still works.
    view.setCurrentIndex(view.model()->index(0, 0));
    QVERIFY(view.selectionModel()->isSelected(view.model()->index(0, 0)));
}

QTEST_MAIN(TestPropertyTreeView)
#include "tst_propertytreeview.moc"
