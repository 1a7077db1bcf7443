#pragma once
// What the knowledge-base items tell about their changes, so the model can announce them to its
// views at the moment they happen: row insertions and removals around the change itself, and the
// rows whose shown values changed afterwards.

class KBItemInfo;
struct KBPromptRecord;

class KBTreeListener
{
public:
    virtual ~KBTreeListener() = default;

    // Rows first to last (inclusive) of parent.
    virtual void rowsAboutToBeInserted(KBItemInfo *parent, int first, int last) = 0;
    virtual void rowsInserted() = 0;
    virtual void rowsAboutToBeRemoved(KBItemInfo *parent, int first, int last) = 0;
    virtual void rowsRemoved() = 0;
    // Every row that shows the prompt (under its classes and under the all-items node) shows
    // other values now: an edit, or a changed reference count.
    virtual void promptChanged(const KBPromptRecord *prompt) = 0;
    // Rows first to last of parent show other values now.
    virtual void rowsChanged(KBItemInfo *parent, int first, int last) = 0;
    // The row of item (a class) shows other values now.
    virtual void itemChanged(KBItemInfo *item) = 0;
};
