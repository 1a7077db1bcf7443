#pragma once
// The property tree of one node or link: its descriptors as a two-column tree (label, value), the
// argument descriptors as children of a last "参数" row. Every accepted edit is written straight
// into the element's entry of the flow document and announced (dataChanged) for each row it
// changes, so a view repaints those rows only; the model keeps no data of its own.

#include "model/documentedit.h"

#include <QAbstractItemModel>
#include <QList>
#include <QVariantMap>
#include <QVector>

#include <functional>

class QGraphicsItem;
struct JsonObject;

class FlowActionItemModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // What the element is decides how an edit is written: a node's argument rows make up its
    // "argument" string, a link's are its branch conditions.
    enum class ElementKind { Node, Link };
    // Where the element's entry is in the current document at the time of an edit (member names
    // from the root, for writing it through the document's owner); empty when it has none.
    using EntryLookup = std::function<DocPath()>;

    // Both lists and the element are not owned; they must outlive the model (the element owns
    // all three). The element's item type tells a link (the canvas's link type) from a node. The
    // second descriptor of nodeProperties is the element's id row, and the entry is found from it
    // at each edit: the member the node id names, or for a link the source and target ids joined
    // by a '-', split where an existing link (else two existing nodes) is named.
    FlowActionItemModel(QList<QVariantMap> *nodeProperties, QList<QVariantMap> *argumentProperties,
                        QGraphicsItem *element);
    // As above, for an element that finds its own entry: edits go to what entry returns, whatever
    // the ids hold.
    FlowActionItemModel(QList<QVariantMap> *nodeProperties, QList<QVariantMap> *argumentProperties,
                        QGraphicsItem *element, ElementKind kind, EntryLookup entry);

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

    // Lets refill put new rows into the lists (the element's entry was changed other than through
    // this model, by an undo or redo) inside a reset: views showing the model keep it and show
    // the new rows.
    void reload(const std::function<void()> &refill);
    // An element's rows built again from its entry: both lists are emptied and, when the element
    // has a model, refilled by build inside that model's reset, so a view showing it keeps it.
    // Without a model the rows stay empty until they are next asked for.
    static void rebuildRows(FlowActionItemModel *model, QList<QVariantMap> &nodeProperties,
                            QList<QVariantMap> &argumentProperties,
                            const std::function<void()> &build);

    // How an edit that changes what the element looks like (its first row, or a row marked
    // "update") is shown; without one the scene repaints the element's bounding rectangle.
    void setRepaint(std::function<void()> repaint) { m_repaint = std::move(repaint); }

private:
    // One member of the element's entry that an edit sets: a string, or an array of strings.
    struct MemberWrite
    {
        QByteArray path; // a dotted path under the entry
        QVariant value;  // a QString or a QStringList
    };

    QVariantMap *descriptorAt(const QModelIndex &index) const;
    void repaintElement() const;
    DocPath entryFromIdRow(QByteArray *source, QByteArray *target) const;
    QVector<MemberWrite> nodeWrites(const QVariantMap &d, bool inFirstList,
                                    const QVariant &value) const;
    static QVector<MemberWrite> linkWrites(const QVariantMap &d, bool inFirstList,
                                           const QVariant &value);
    bool writeToDocument(const QVector<MemberWrite> &writes);
    void showFollowOnWrites(const QVector<MemberWrite> &writes);

    QList<QVariantMap> *m_nodeProperties = nullptr;     // not owned
    QList<QVariantMap> *m_argumentProperties = nullptr; // not owned
    QGraphicsItem *m_element = nullptr;                 // not owned
    ElementKind m_kind = ElementKind::Node;
    EntryLookup m_entry;             // empty: the entry is found from the id row
    std::function<void()> m_repaint; // empty: the scene updates the element's bounding rectangle
};
