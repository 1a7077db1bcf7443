#pragma once
// Writing into the open script while keeping what each write changed, for undo and redo and for
// the parts of the editor that follow the document.
//
// The document is seen in units: a node of "flow", a class of "kb" and a prompt of "prompt" are
// one unit each (the member of that section), every other member of the root is one unit of its
// own. A write anywhere inside a unit keeps the unit's compact text as it was before the unit's
// first write of the edit; when the edit is closed, the unit's text after it is taken once. Units
// that come or go (a node added, a prompt removed) are also kept as structural steps in the order
// they happened, so that member positions, and with them the document's bytes, come back exactly.
// An edit therefore costs what it touched, never the size of the document.
//
// Units of one part of an edit never hold one another. A write that would touch a unit holding
// (or held by) one already touched (a whole "flow" replaced after a node was moved) starts a new
// part; the parts are applied in order forwards and in reverse order backwards.
//
// Null records give the failure result; a value handed to a setter is owned by the tree after
// success and freed on failure.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

struct JsonObject;
struct JsonValue;

// Member names from the root down to an object of the document; empty: the root itself.
using DocPath = std::vector<std::string>;

// One unit of the document: its section (empty for a unit that is a member of the root) and its
// name in that section (or in the root).
struct DocUnit
{
    std::string section;
    std::string name;
    bool operator==(const DocUnit &o) const { return section == o.section && name == o.name; }
};

// What happened to a unit.
struct DocChange
{
    enum Kind : uint8_t { Changed, Added, Removed };
    DocUnit unit;
    Kind kind = Changed;
};

struct EditPart
{
    struct Unit
    {
        DocUnit unit;
        bool before = false;    // whether the unit existed before the part
        bool after = false;     // and after it
        std::string beforeText; // compact text; empty when absent
        std::string afterText;
    };
    // A unit that came (Add: appended at the end of its parent) or went (Remove: from position
    // index, where the parent's last member then moved, or the members after it moved up one
    // when ordered).
    struct Structure
    {
        bool add = true;
        DocUnit unit;
        uint32_t index = 0;
        bool ordered = false;
    };
    std::vector<Unit> units;
    std::vector<Structure> structure;
};

struct DocumentEdit
{
    std::vector<EditPart> parts;
    // Names of the document's content on either side, for telling whether it is as saved; kept by
    // the document's owner, not used here.
    uint64_t stateBefore = 0;
    uint64_t stateAfter = 0;
    bool empty() const { return parts.empty(); }
    // The bytes the edit keeps, for the history's cost.
    size_t cost() const;
    // The units the edit touched, each once, with what the edit did to it seen forwards (or
    // backwards, when forward is false).
    std::vector<DocChange> changes(bool forward) const;
};

// Whether name is one of the sections whose members are units of their own.
bool isUnitSection(const std::string &name);

// Writes into a document (not owned) and keeps the edit under way. The writes report the changes
// they made through changes (appended; may be null).
class DocumentWriter
{
public:
    explicit DocumentWriter(JsonObject *root = nullptr) : m_root(root) {}
    // Starts over on another document; the edit under way is dropped.
    void reset(JsonObject *root);
    JsonObject *root() const { return m_root; }

    // Puts value under name in the object at path, replacing a member of that name in its place
    // or appending one; objects missing on the path are created (a member of another kind on
    // the path is replaced by an empty object in its place). 0, or -1 (value freed).
    int setValue(const DocPath &path, const char *name, JsonValue *value,
                 std::vector<DocChange> *changes);
    // The object at path, created as setValue creates the objects on its path; null on failure.
    JsonObject *ensureObject(const DocPath &path, std::vector<DocChange> *changes);
    // Removes the member name of the object at path; 0, or -1 when there is none. The parent's
    // last member takes the freed position.
    int remove(const DocPath &path, const char *name, std::vector<DocChange> *changes);
    // As remove, the members after it moving up one, so the others keep their order. position,
    // when the caller knows it (a row that mirrors the object), is checked and spares the lookup
    // by name; -1 or a position holding another name looks the member up.
    int removeKeepingOrder(const DocPath &path, const char *name, std::vector<DocChange> *changes,
                           int64_t position = -1);

    // Whether anything was written since the last takeEdit.
    bool editOpen() const { return m_partOpen || !m_parts.empty(); }
    // The edit under way, closed: the touched units' texts after it are taken now. Empty when
    // nothing was written.
    DocumentEdit takeEdit();

private:
    // Makes sure the unit's state before this part is kept; starts a new part when the unit
    // holds or is held by one the part touched.
    void touch(const DocUnit &unit);
    // As touch; when known, value is the unit's value (null: absent), already at hand.
    void touch(const DocUnit &unit, const JsonValue *value, bool known);
    void closePart();
    void noteStructure(bool add, const DocUnit &unit, uint32_t index, bool ordered = false);
    int removeMember(const DocPath &path, const char *name, bool ordered,
                     std::vector<DocChange> *changes, int64_t position = -1);
    static DocUnit unitOf(const DocPath &path, const char *name);

    JsonObject *m_root = nullptr; // not owned
    std::vector<EditPart> m_parts;
    bool m_partOpen = false; // whether m_parts.back() still takes writes
    // The open part's touched units (by section and name) and the sections it touched members
    // of.
    std::unordered_set<std::string> m_touched;
    std::unordered_set<std::string> m_sectionMembersTouched;
    // The open part's units whose last write removed them: their state after the part is known
    // without looking them up in their section.
    std::unordered_set<std::string> m_removed;
};

// Brings the document from one side of edit to the other: backwards (undo) when forward is false.
// The document must be on the other side. Returns false when the edit does not fit the document
// (a text that does not read, a member that should be there and is not); what could be applied
// stays applied.
bool applyDocumentEdit(JsonObject *root, const DocumentEdit &edit, bool forward);

// The compact text of v; empty for null.
std::string compactText(const JsonValue *v);
