#pragma once
// A class: one member of the document's "kb" object, whose "prompts" array lists the ids of its
// prompts in the order shown.

#include "kb/kbchildlist.h"
#include "kb/kbiteminfo.h"

#include <string>
#include <vector>

struct JsonObject;
class KBRootItemInfo;

class KBClassItemInfo final : public KBItemInfo
{
public:
    // Lists the prompts of entry's "prompts" that the root keeps records of (the pool's prompts);
    // ids the pool lacks are skipped.
    KBClassItemInfo(KBRootItemInfo *parent, QString id, JsonObject *entry);
    ~KBClassItemInfo() override;

    JsonObject *entry() const { return m_entry; }
    const std::string &key() const { return m_key; }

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

    // --- following the document ---
    // The class's object in the document now (after it was put back or replaced).
    void setEntry(JsonObject *entry) { m_entry = entry; }
    // Brings the rows to what the class's "prompts" lists now: the rows both have at the start
    // and at the end stay, those between are replaced, each run announced once.
    void syncRows();
    // Takes row (one of this class's) out and deletes it, without writing the document.
    void dropRow(KBItemInfo *row);

private:
    KBRootItemInfo *root() const;
    // The ids the rows should show: the listed ids the pool holds, in order.
    std::vector<std::string> listedIds() const;
    void rewritePromptIds();

    std::string m_key;             // the id as the document names it
    JsonObject *m_entry = nullptr; // not owned: the class object in the document
    KBChildList m_children{this};
};
