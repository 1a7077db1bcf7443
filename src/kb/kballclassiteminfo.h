#pragma once
// The all-items node, row 0 of the tree: every prompt of the pool, whether a class lists it or
// not, in the pool's order. One per tree, owned by its root.

#include "kb/kbchildlist.h"
#include "kb/kbiteminfo.h"

#include <string>
#include <vector>

struct JsonObject;
struct KBPromptRecord;
class KBPromptItemInfo;
class KBRootItemInfo;

class KBAllClassItemInfo final : public KBItemInfo
{
public:
    // Shows every object member of pool, each with a record the root keeps.
    KBAllClassItemInfo(KBRootItemInfo *parent, const JsonObject *pool);
    ~KBAllClassItemInfo() override;

    int childCount() const override { return m_children.count(); }
    KBItemInfo *child(int row) const override { return m_children.at(row); }
    int rowOf(const KBItemInfo *child) const override { return m_children.rowOf(child); }
    QVariant data(int column, int role) const override;
    // New prompts enter the pool through a class.
    bool insertChild(int) override { return false; }
    // Deletes the prompt at row from the pool; refused with a warning while a class lists it.
    bool removeChild(int row) override;

    // Shows the prompt of record (new in the pool) as the last row.
    void appendPrompt(KBPromptRecord *record);

    // --- following the document ---
    // Brings the rows to the object members of the pool as it is now, as a class's rows are
    // brought to its list; the rows of prompts that left the pool leave their classes as well.
    void syncRows();
    // Inserts the row of the pool's prompt record at the place the pool has it.
    void insertPrompt(KBPromptRecord *record);
    // Takes row (one of this node's) out and deletes it, without writing the document.
    void dropRow(KBItemInfo *row);

    // The highest prompt number in use; new prompt ids count up from it.
    qint64 promptCounter = 0;

private:
    KBRootItemInfo *root() const;

    KBChildList m_children{this};
};
