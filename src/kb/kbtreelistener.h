#pragma once
// What the knowledge-base items tell about their changes, so the model can announce them to its
// views at the moment they happen: row insertions and removals around the change itself, and the
// prompts and classes whose shown values changed afterwards.

struct JsonObject;
class KBItemInfo;

class KBTreeListener
{
public:
    virtual ~KBTreeListener() = default;

    virtual void rowAboutToBeInserted(KBItemInfo *parent, int row) = 0;
    virtual void rowInserted() = 0;
    virtual void rowAboutToBeRemoved(KBItemInfo *parent, int row) = 0;
    virtual void rowRemoved() = 0;
    // Every row that shows the prompt object entry (under its classes and under the all-items
    // node) shows other values now: an edit, or a changed reference count.
    virtual void promptChanged(const JsonObject *entry) = 0;
    // The row of item (a class) shows other values now.
    virtual void itemChanged(KBItemInfo *item) = 0;
};
