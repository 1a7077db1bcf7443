#pragma once
// The property tree's view: a tree view with a help area under its rows that shows the help
// text of the current row, so reading it covers no row (the rows' tool tips stay as they are).

#include <QTreeView>

class QLabel;

class PropertyTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit PropertyTreeView(QWidget *parent = nullptr);

    // The help area; owned by the view.
    QLabel *helpArea() const { return m_help; }
    // A new model (another node or link) starts without a current row: the help area empties.
    // The view makes a new selection model for each model and keeps the old one, still tied to
    // its model; it goes here, or a day of clicks through the diagram would pile up one per
    // click, each slowing every later switch of model.
    void setModel(QAbstractItemModel *model) override;

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QVector<int> &roles = QVector<int>()) override;
    void updateGeometries() override;

private:
    void showHelpOf(const QModelIndex &index);
    void placeHelpArea();

    QLabel *m_help = nullptr; // owned through the QObject parent
    bool m_placing = false;
};
