#pragma once
// The invisible root of the knowledge-base tree: the all-items node at row 0, then one row per
// member of the document's "kb" object. Building it creates an empty "kb" when there is none and
// recomputes every prompt's "ref".

#include "kb/kbchildlist.h"
#include "kb/kbiteminfo.h"

struct JsonObject;
class KBAllClassItemInfo;
class KBClassItemInfo;
class KBPromptItemInfo;

class KBRootItemInfo final : public KBItemInfo
{
public:
    // rootObject is the document's root object (not owned; may be null: an empty tree).
    explicit KBRootItemInfo(JsonObject *rootObject);
    ~KBRootItemInfo() override;

    JsonObject *rootObject() const { return m_rootObject; }
    JsonObject *kbObject() const { return m_kbObject; }
    // The "prompt" pool; with create, an empty one is put in the document when it is missing.
    JsonObject *promptPool(bool create) const;
    KBAllClassItemInfo *allItems() const { return m_allItems; }
    // Whether a class row shows the prompt object entry.
    bool listedByClass(const JsonObject *entry) const;

    int childCount() const override { return m_children.count(); }
    KBItemInfo *child(int row) const override { return m_children.at(row); }
    int rowOf(const KBItemInfo *child) const override { return m_children.rowOf(child); }
    // A new class named "newcategory" at row (1 <= row <= count: the all-items node stays first).
    bool insertChild(int row) override;
    // Deletes the class at row from "kb"; its prompts stay in the pool.
    bool removeChild(int row) override;

    KBTreeListener *listener() const override { return m_listener; }
    void setListener(KBTreeListener *listener) { m_listener = listener; }

    // The highest class number in use; new class ids count up from it.
    qint64 classCounter = 0;

private:
    JsonObject *m_rootObject = nullptr;       // not owned
    JsonObject *m_kbObject = nullptr;         // not owned: inside the document
    KBAllClassItemInfo *m_allItems = nullptr; // owned through m_children
    KBTreeListener *m_listener = nullptr;     // not owned
    KBChildList m_children{this};
};
