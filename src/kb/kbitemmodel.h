#pragma once
// The knowledge base as a twelve-column tree: the all-items node, then the classes with their
// prompts. Every edit and every row operation writes the flow document at once, through the
// document's owner; views hear of each change, including the other rows that show the same
// prompt. When the owner applies an edit (an undo or a redo), or someone else writes the
// knowledge base, the rows of the changed classes and prompts follow in place.

#include "kb/kbtreelistener.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <memory>

struct JsonObject;
class KBAllClassItemInfo;
class KBRootItemInfo;
class ScriptDocument;

class KBItemModel final : public QAbstractItemModel, private KBTreeListener
{
    Q_OBJECT

public:
    // Builds the tree from the current document (base/documentaccess.h).
    explicit KBItemModel(QObject *parent = nullptr);
    // Builds the tree from the document of document (not owned; may be null: an empty tree).
    KBItemModel(ScriptDocument *document, QObject *parent);
    // Builds the tree from documentRoot (not owned; may be null: an empty tree), written through
    // the current document's owner when it holds that tree, else through an owner of the model's.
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
    // The header of the column that shows a prompt's document key ("keywords" gives "关键词");
    // empty when no column shows it.
    static QString promptKeyLabel(const QString &key);
    // Insert or remove exactly one row at row, whatever count says.
    bool insertRows(int row, int count, const QModelIndex &parent = {}) override;
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;

    // The class at top-level row classRow lists the prompt at promptIndex as well, as its last
    // row; nothing happens when it already does or the rows are not a class and a prompt.
    void copyPromptToClass(const QModelIndex &promptIndex, int classRow);

    // Builds the tree again from the document, announced as a reset. Undo and redo need not call
    // it: the rows follow the owner's change notices.
    void reload();

    KBRootItemInfo *root() const { return m_root.get(); }
    KBAllClassItemInfo *allItems() const;

    // The row of the class id among the top-level rows, or of the prompt id under the all-items
    // node (where every prompt of the pool has its row); invalid when the tree shows none.
    QModelIndex classIndex(const QString &id) const;
    QModelIndex promptIndex(const QString &id) const;

private:
    KBItemModel(JsonObject *documentRoot, ScriptDocument *document, QObject *parent);
    std::unique_ptr<KBRootItemInfo> build(JsonObject *documentRoot);

    KBItemInfo *itemFor(const QModelIndex &index) const;
    QModelIndex indexFor(KBItemInfo *item, int column = 0) const;

    void rowsAboutToBeInserted(KBItemInfo *parent, int first, int last) override;
    void rowsInserted() override;
    void rowsAboutToBeRemoved(KBItemInfo *parent, int first, int last) override;
    void rowsRemoved() override;
    void promptChanged(const KBPromptRecord *prompt) override;
    void rowsChanged(KBItemInfo *parent, int first, int last) override;
    void itemChanged(KBItemInfo *item) override;

    // An owner of the model's for a tree no registered owner holds (declared before the tree,
    // which it outlives).
    std::unique_ptr<ScriptDocument> m_ownDocument;
    QPointer<ScriptDocument> m_document;
    std::unique_ptr<KBRootItemInfo> m_root;
};
