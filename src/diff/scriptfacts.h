#pragma once
// A script seen as things with identities and their fields, the common ground of the diff and the
// merge: nodes by id, links by source and target, knowledge-base classes and prompts by id, intent
// categories by their "id" (those without one of their own by name), and the settings sections
// ("global", "intentionrule", "largemodel", "synonym", and every other top-level key) by name. Two
// scripts are compared thing by thing and field by field, so the order of members in the file,
// which a removal changes, never matters.
//
// A node's "argument" string is seen as its fields, labelled as the property tree labels them; a
// link's "condition" object as its three lists; a prompt's "ref" is left out, since it is counted
// again whenever the knowledge base is shown.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct JsonValue;
struct JsonObject;

namespace scriptfacts {

enum class Section : uint8_t { Node, Link, KbClass, Prompt, Category, Settings };

// The word a section goes by in the diff's text and JSON ("node", "link", "class", "prompt",
// "category", "settings").
const char *sectionWord(Section s);

// Where a field comes from. A field is known by its kind and name together, so a member that
// happens to be called "argument#1", "condition.text" or "" never stands for a field the reading
// makes up, nor the other way round.
enum class FieldKind : uint8_t {
    Member,    // a member of the entry, by its own name
    Argument,  // one field of a node's "argument" string
    Condition, // one list of a link's "condition" object
    Whole,     // the whole entry, when it is no object
};

struct Field
{
    FieldKind kind = FieldKind::Member;
    std::string name;                 // member name, "condition.text", or "argument#N" (N from 1)
    std::string label;                // the member name, or an argument field's label
    int argumentIndex = -1;           // the argument field's position from 0, -1 for other fields
    bool entryWise = false;           // a list compared and merged entry by entry
    const JsonValue *value = nullptr; // borrowed from the document or from the entity's own values
};

// How an entity's fields are read from its value.
enum class FieldRule : uint8_t {
    Node,     // members but "subflow", a known action's "argument" as its fields
    Link,     // members, the "condition" object as its lists
    KbClass,  // members, "prompts" entry by entry
    Prompt,   // members but "ref", "keywords" entry by entry
    Plain,    // members (categories, settings sections)
    Synonym,  // members, every one entry by entry
    Document, // top-level members that are no section of their own
};

struct Entity
{
    Section section = Section::Node;
    FieldRule rule = FieldRule::Plain;
    std::string key;    // node id, "source\ntarget", class or prompt id, category id, section name
    std::string source; // links: the source node's id (the key's part before the line feed)
    std::string target; // links: the target node's id
    int categoryIndex = -1;           // categories: position in the "classify" array
    const JsonValue *value = nullptr; // the whole entry, borrowed

    // In member order; one field named "" when the value is not an object. Worked out on first
    // use: most entities of two versions of a script are equal as a whole, and their fields are
    // never needed.
    const std::vector<Field> &fields() const;
    // The field of that kind and name; null when absent.
    const Field *field(FieldKind kind, const std::string &name) const;
    const Field *field(const Field &like) const { return field(like.kind, like.name); }

private:
    mutable bool m_fieldsRead = false;
    mutable std::vector<Field> m_fields;
    mutable std::vector<std::unique_ptr<JsonValue, void (*)(JsonValue *)>> m_owned; // arguments
};

// Everything a script holds, entities ordered for reading: each node followed by its outgoing
// links, nodes in id order (Start, then F and G ids by number), then classes, prompts, categories
// and the settings sections.
struct Facts
{
    std::vector<Entity> entities;

    // Index of the entity with that section and key; -1 when absent.
    int find(Section s, const std::string &key) const;

    // The table find looks in: entity indexes plus one (0: empty) by section and key.
    std::vector<uint32_t> keyTable;
};

// The facts of a document root. Values point into root, which must outlive the result.
Facts collectFacts(const JsonObject *root);

// Whether a document's known sections have the kinds the editor gives them ("flow", "kb",
// "prompt", "global", "intentionrule", "largemodel", "synonym" objects, "classify" an array) or
// are absent; the merge refuses anything else. *what names the first offender.
bool sectionsWellFormed(const JsonObject *root, std::string *what);

// The labels of a node action's argument fields, in order; empty for an action without them.
const std::vector<std::string> &argumentLabels(const std::string &action);

// Equal values: the same kind and contents, object members compared by name whatever their
// order. Two nulls are equal; a null and a value are not. Compared value by value, nothing is
// written out.
bool sameValue(const JsonValue *a, const JsonValue *b);

// Whether v is an array whose items are all strings, numbers or booleans.
bool scalarArray(const JsonValue *v);

// The value as one line of text: strings in double quotes with JSON escapes (but '/' and
// non-ASCII as they are), arrays and objects compact, "(none)" for null.
std::string displayValue(const JsonValue *v);

// Orders ids the way people count them: "Start" first, then by letters, then by the number that
// follows, then by the whole text.
bool idLess(const std::string &a, const std::string &b);

// The reading order of collectFacts between any two entities, of one script or of two.
bool entityLess(const Entity &a, const Entity &b);

// The text of a string value; empty for a null value or one of another kind.
std::string stringText(const JsonValue *v);

// A new detached copy of v (jv_copy); null for a null v or when out of memory.
JsonValue *copyValue(const JsonValue *v);

} // namespace scriptfacts
