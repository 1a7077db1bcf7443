#pragma once
// The all-items node, row 0 of the tree: every prompt of the pool, whether a class lists it or
// not. One per tree, owned by its root.

#include "kb/kbchildlist.h"
#include "kb/kbclassiteminfo.h"
#include "kb/kbiteminfo.h"

struct JsonObject;
class KBPromptItemInfo;
class KBRootItemInfo;

class KBAllClassItemInfo final : public KBItemInfo
{
public:
    // Shows every object member of the pool with its "ref" set to 1, and records them in index.
    KBAllClassItemInfo(KBRootItemInfo *parent, JsonObject *pool,
                       KBClassItemInfo::PromptIndex *index);
    ~KBAllClassItemInfo() override;

    int childCount() const override { return m_children.count(); }
    KBItemInfo *child(int row) const override { return m_children.at(row); }
    int rowOf(const KBItemInfo *child) const override { return m_children.rowOf(child); }
    QVariant data(int column, int role) const override;
    // New prompts enter the pool through a class.
    bool insertChild(int) override { return false; }
    // Deletes the prompt at row from the pool; refused with a warning while a class lists it.
    bool removeChild(int row) override;

    // Shows the prompt entry of the pool (new there) as the last row, adding one to its "ref".
    void appendPrompt(const QString &id, JsonObject *entry);

    // The highest prompt number in use; new prompt ids count up from it.
    qint64 promptCounter = 0;

private:
    KBRootItemInfo *root() const;

    KBChildList m_children{this};
};
