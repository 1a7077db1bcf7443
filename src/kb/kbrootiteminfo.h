#pragma once
// The invisible root of the knowledge-base tree: the all-items node at row 0, then one row per
// member of the document's "kb" object. It keeps one record per prompt of the pool, shared by
// the rows that show the prompt, and it is the tree's one way into the document's owner: every
// write goes through it, at the finest member it can name, and it brings the rows in line with
// what the owner says changed when an edit is applied (an undo or a redo).
//
// Building it puts an empty "kb" in the document when there is none and writes every prompt's
// "ref" that differs from the rows counted (one for the all-items row, one for each class row).

#include "kb/kbchildlist.h"
#include "kb/kbiteminfo.h"
#include "kb/kbpromptiteminfo.h"
#include "model/documentedit.h"

#include <QPointer>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct JsonObject;
struct JsonValue;
class KBAllClassItemInfo;
class KBClassItemInfo;
class ScriptDocument;

class KBRootItemInfo final : public KBItemInfo
{
public:
    // rootObject is the document's root object (not owned; may be null: an empty tree), written
    // through document (not owned; may be null: nothing is written).
    KBRootItemInfo(JsonObject *rootObject, ScriptDocument *document);
    ~KBRootItemInfo() override;

    JsonObject *rootObject() const { return m_rootObject; }
    JsonObject *kbObject() const;
    // The "prompt" pool; null when the document has none.
    JsonObject *promptPool() const;
    KBAllClassItemInfo *allItems() const { return m_allItems; }

    int childCount() const override { return m_children.count(); }
    KBItemInfo *child(int row) const override { return m_children.at(row); }
    int rowOf(const KBItemInfo *child) const override { return m_children.rowOf(child); }
    // A new class named "newcategory" at row (1 <= row <= count: the all-items node stays first).
    bool insertChild(int row) override;
    // Deletes the class at row from "kb"; its prompts stay in the pool.
    bool removeChild(int row) override;

    KBTreeListener *listener() const override { return m_listener; }
    void setListener(KBTreeListener *listener) { m_listener = listener; }

    // --- the prompts' records ---
    // The record of the pool's prompt id; null when the tree shows no such prompt.
    KBPromptRecord *record(const std::string &id) const;
    // The record of id, made when there is none, its object in the document being entry.
    KBPromptRecord *addRecord(const std::string &id, JsonObject *entry);
    // As above, with the pool's object of that name; null when the pool has none.
    KBPromptRecord *addRecord(const std::string &id);
    // A row of the prompt goes (called by the row itself); the record goes with its last row.
    void releaseRow(KBPromptItemInfo *row);
    // The record's rows under classes go, without writing the document.
    void removeClassRows(KBPromptRecord *record);
    // Tells the listener that every row of record shows other values.
    void announcePrompt(const KBPromptRecord *record);

    // --- writes, through the document's owner; false when nothing was written ---
    // Whether writes go through now: the owner holds this tree and is not applying an edit. Row
    // operations are refused otherwise, so rows and document never part.
    bool canWrite() const;
    // Puts value (owned from now on) under name in the object at path.
    bool setMember(const DocPath &path, const char *name, JsonValue *value);
    bool removeMember(const DocPath &path, const char *name);
    // Removes the member id of the root's object section, the others staying in their order.
    // position: where the rows put it (a row mirrors its member while the section holds only
    // objects); checked, and a lookup by id when it is wrong or -1.
    bool removeInOrder(const char *section, const std::string &id, int64_t position = -1);
    // Older scripts keep a prompt's keywords under "keyworks"; they move to "keywords" when first
    // shown.
    void migrateKeywords(KBPromptRecord *record);

    // --- following the document ---
    // The owner's notices reach the tree from its building on: the rows of the units changes
    // names are brought to the document as it is now, in place, each change announced as it is
    // made. For the tree's own writes only the rows' objects are found again; nothing happens
    // when the document is another tree now.
    void follow(const std::vector<DocChange> &changes);

    // The highest class number in use; new class ids count up from it.
    qint64 classCounter = 0;

private:
    class Writing;

    // Writes each record's "ref" as paired; one write of the whole pool when most prompts change.
    void writeReferences(const std::vector<std::pair<KBPromptRecord *, double>> &refs);
    // The records' and classes' objects in the document, found again after a section was put in
    // anew.
    void refreshPromptEntries();
    void refreshClassEntries();
    KBClassItemInfo *classRow(const std::string &id) const;
    void followPrompts(const std::vector<const DocChange *> &changes);
    void followClass(const DocChange &change);
    void syncClassRows();
    void recount();

    JsonObject *m_rootObject = nullptr;  // not owned
    QPointer<ScriptDocument> m_document; // not owned
    QMetaObject::Connection m_following;
    KBAllClassItemInfo *m_allItems = nullptr; // owned through m_children
    KBTreeListener *m_listener = nullptr;     // not owned
    int m_writing = 0;                        // writes of the tree's own under way
    bool m_inFollow = false;
    bool m_tearingDown = false;
    std::unordered_map<std::string, KBPromptRecord> m_records;
    KBChildList m_children{this}; // last: its rows release their records while it goes
};
