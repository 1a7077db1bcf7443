#pragma once
// A class: one member of the document's "kb" object, whose "prompts" array lists the ids of its
// prompts in the order shown.

#include "kb/kbchildlist.h"
#include "kb/kbiteminfo.h"

#include <QByteArray>
#include <QHash>

struct JsonObject;
class KBRootItemInfo;

class KBClassItemInfo final : public KBItemInfo
{
public:
    // The prompt objects of the pool by id, looked up while the tree is built.
    using PromptIndex = QHash<QByteArray, JsonObject *>;

    // Lists the prompts of entry's "prompts" found in pool, each adding one to its "ref"; ids the
    // pool lacks are skipped.
    KBClassItemInfo(KBRootItemInfo *parent, QString id, JsonObject *entry, const PromptIndex &pool);
    ~KBClassItemInfo() override;

    JsonObject *entry() const { return m_entry; }

    int childCount() const override { return m_children.count(); }
    KBItemInfo *child(int row) const override { return m_children.at(row); }
    int rowOf(const KBItemInfo *child) const override { return m_children.rowOf(child); }
    QVariant data(int column, int role) const override;
    bool setData(int column, const QVariant &value, int role) override;
    Qt::ItemFlags flags(int column) const override;
    // A new prompt in the pool, listed by this class at row and shown under the all-items node.
    bool insertChild(int row) override;
    // The prompt at row leaves this class; it stays in the pool.
    bool removeChild(int row) override;
    // This class lists the pool's prompt id as well; false when it already did or the pool has
    // no such prompt.
    bool linkPrompt(const QString &id);
    // Lowers the "ref" of every prompt shown here, as the class leaves the tree.
    void releasePrompts();

private:
    KBRootItemInfo *root() const;
    void rewritePromptIds();

    JsonObject *m_entry = nullptr; // not owned: the class object in the document
    KBChildList m_children{this};
};
