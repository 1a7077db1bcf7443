#pragma once
// The property tree of one node or link: its descriptors as a two-column tree (label, value), the
// argument descriptors as children of a last "参数" row. Every accepted edit is written straight
// into the element's entry of the flow document; the model keeps no data of its own.

#include <QAbstractItemModel>
#include <QList>
#include <QVariantMap>

class QGraphicsItem;

class FlowActionItemModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // Both lists and the element are not owned; they must outlive the model (the element owns
    // all three). The second descriptor of nodeProperties is the element's id row.
    FlowActionItemModel(QList<QVariantMap> *nodeProperties, QList<QVariantMap> *argumentProperties,
                        QGraphicsItem *element);

    QModelIndex index(int row, int column,
                      const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QVariantMap *descriptorAt(const QModelIndex &index) const;
    void repaintElement() const;
    void writeNodeEdit(const QVariantMap &d, bool inFirstList, const QVariant &value);
    void writeLinkEdit(const QVariantMap &d, bool inFirstList, const QString &id, int dash,
                       const QVariant &value);

    QList<QVariantMap> *m_nodeProperties = nullptr;     // not owned
    QList<QVariantMap> *m_argumentProperties = nullptr; // not owned
    QGraphicsItem *m_element = nullptr;                 // not owned
};
