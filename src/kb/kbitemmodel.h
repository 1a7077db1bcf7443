#pragma once
// The knowledge base as a twelve-column tree: the all-items node, then the classes with their
// prompts. Every edit and every row operation writes the flow document at once; views hear of
// each change, including the other rows that show the same prompt.

#include "kb/kbtreelistener.h"

#include <QAbstractItemModel>
#include <memory>

struct JsonObject;
class KBAllClassItemInfo;
class KBRootItemInfo;

class KBItemModel final : public QAbstractItemModel, private KBTreeListener
{
    Q_OBJECT

public:
    // Builds the tree from the current document (base/documentaccess.h).
    explicit KBItemModel(QObject *parent = nullptr);
    // Builds the tree from documentRoot (not owned; may be null: an empty tree).
    KBItemModel(JsonObject *documentRoot, QObject *parent);
    ~KBItemModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Insert or remove exactly one row at row, whatever count says.
    bool insertRows(int row, int count, const QModelIndex &parent = {}) override;
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;

    // The class at top-level row classRow lists the prompt at promptIndex as well, as its last
    // row; nothing happens when it already does or the rows are not a class and a prompt.
    void copyPromptToClass(const QModelIndex &promptIndex, int classRow);

    // Builds the tree again from the document (after its knowledge base was put back by an undo).
    void reload();

    KBRootItemInfo *root() const { return m_root.get(); }
    KBAllClassItemInfo *allItems() const;

private:
    KBItemInfo *itemFor(const QModelIndex &index) const;
    QModelIndex indexFor(KBItemInfo *item, int column = 0) const;

    void rowAboutToBeInserted(KBItemInfo *parent, int row) override;
    void rowInserted() override;
    void rowAboutToBeRemoved(KBItemInfo *parent, int row) override;
    void rowRemoved() override;
    void promptChanged(const JsonObject *entry) override;
    void itemChanged(KBItemInfo *item) override;

    std::unique_ptr<KBRootItemInfo> m_root;
};
