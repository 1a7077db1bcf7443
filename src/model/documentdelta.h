#pragma once
// What one edit changed in the flow document, and the tracker that finds it. The document is seen
// as two sections: the root's members (the knowledge base, the global settings, ...) and the
// members of the "flow" object (one per node). An edit's delta keeps, for each member it changed,
// added or removed, the member's compact text before and after, and the positions whose member
// differs; never a copy of the whole document. Applying a delta backwards gives the document's
// exact bytes before the edit, forwards the exact bytes after it.
//
// The tracker holds the last committed state (each member's digest and compact text). A commit
// compares the document with it, member by member by digest, so an edit made through any part of
// the editor is found, and writes out only the members that changed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct JsonObject;

struct MemberChange
{
    std::string name;
    bool before = false;    // whether the member existed before the edit
    bool after = false;     // and after it
    std::string beforeText; // compact text; empty when absent
    std::string afterText;
};

struct SectionDelta
{
    std::vector<MemberChange> members;
    uint32_t countBefore = 0;
    uint32_t countAfter = 0;
    // Positions (ascending) whose member name differs, with the name before and after.
    std::vector<std::pair<uint32_t, std::string>> orderBefore;
    std::vector<std::pair<uint32_t, std::string>> orderAfter;

    bool empty() const
    {
        return members.empty() && orderBefore.empty() && orderAfter.empty()
               && countBefore == countAfter;
    }
    // The bytes this delta keeps, for the history's cost.
    size_t cost() const;
};

struct DocumentDelta
{
    SectionDelta root; // root members other than the "flow" object
    SectionDelta flow; // members of the "flow" object

    bool empty() const { return root.empty() && flow.empty(); }
    size_t cost() const { return root.cost() + flow.cost(); }
};

class DocumentTracker
{
public:
    // Takes the document's present state as the committed one (null root: an empty document).
    void reset(const JsonObject *root);
    // What changed since the committed state; the present state becomes the committed one. An
    // empty delta when nothing changed.
    DocumentDelta commit(const JsonObject *root);
    // Brings the document from one side of delta to the other: backwards (undo) when forward is
    // false. The document must be on the other side (commit first). Returns false when the delta
    // does not fit the document (a member's text does not read, a member it needs is missing);
    // the committed state then follows the document as it is.
    bool apply(JsonObject *root, const DocumentDelta &delta, bool forward);
    // Whether the committed state has been taken at least once.
    bool started() const { return m_started; }

private:
    struct Member
    {
        uint64_t hash = 0;
        std::string text;
        uint32_t seen = 0;
    };
    struct Section
    {
        std::vector<std::string> order;
        std::unordered_map<std::string, Member> members;
    };
    void resetSection(Section &s, const JsonObject *obj, const char *skip);
    void commitSection(Section &s, const JsonObject *obj, const char *skip, SectionDelta &out);
    bool applySection(Section &s, JsonObject *obj, const SectionDelta &d, bool forward);

    // The "flow" member changes between an object (a section of its own) and anything else: it
    // is then one root member on both sides of that edit.
    void commitFlowTransition(const JsonObject *root, DocumentDelta &d);
    void followFlow(const JsonObject *root);

    Section m_root;
    Section m_flow;
    bool m_flowIsSection = false;
    uint32_t m_generation = 0;
    bool m_started = false;
};
