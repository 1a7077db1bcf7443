/*
 * Finds every place where a script names a flow node, a knowledge-base class or a synonym group,
 * and tells whether the name leads anywhere. The per-element functions each set up a Collector
 * that stamps their place on what they add; scriptReferences walks the document through them, and
 * referencesTo filters that list by kind and name. Each reference carries the path, member and
 * index of its text, so a caller can go back to the exact spot. Only the tree is read, never
 * changed.
 */
#include "lint/scriptreferences.h"

#include "lint/scriptrules.h"
#include "model/argumentfields.h"
#include "model/entrytext.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <cstring>

namespace {

// Values of a flow switch that name no flow: staying, going to the top or back, or handing the
// call a text, keys or a completion instead.
bool namesNoFlow(const std::string &value, bool allowReturn)
{
    // "return" is a keyword only where the caller allows it: in a switch of a play node or prompt
    // it names no flow, in a return node's argument it is taken as a flow's name.
    if (value.empty() || value == "top" || (allowReturn && value == "return"))
        return true;
    for (const char *prefix : {"text:", "dtmf:", "complete:"}) {
        // The colon is part of the prefix: "text:hello" names no flow, but "text1" does.
        if (value.compare(0, std::strlen(prefix), prefix) == 0)
            return true;
    }
    return false;
}

// Gathers the references of one node, link or prompt. The list it appends to belongs to the caller
// and must outlive it.
class Collector
{
public:
    Collector(LintPlace place, std::string id, std::string target, DocPath path,
              std::vector<ScriptReference> *out)
        : m_place(place), m_id(std::move(id)), m_target(std::move(target)), m_path(std::move(path)),
          m_out(out)
    {
    }

    // path is the object that holds member, which need not be the collector's own path: a link's
    // condition lies deeper, its target's key one level higher. An index of -1 marks a text that
    // is not an item of a list.
    void add(ReferenceKind kind, std::string name, std::string field, const DocPath &path,
             std::string member, int index, std::string entry)
    {
        ScriptReference r;
        r.kind = kind;
        r.name = std::move(name);
        r.place = m_place;
        r.id = m_id;
        r.target = m_target;
        r.field = std::move(field);
        r.path = path;
        r.member = std::move(member);
        r.index = index;
        r.entry = std::move(entry);
        m_out->push_back(std::move(r));
    }

    // Each text of a list as the checks read it (entryTextList: an array's strings, numbers and
    // booleans, or one value standing for a list of one), with its place in the array.
    template <typename F> void eachEntry(const JsonObject *holder, const char *member, F f)
    {
        const JsonValue *v = jo_get_value(holder, member);
        if (const JsonArray *items = jv_array(v)) {
            for (uint32_t i = 0; i < ja_count(items); ++i) {
                const JsonValue *item = ja_value_at(items, i);
                // Other items are skipped but still counted, so the index stays the true array
                // position: ["a", null, "b"] gives 0 and 2.
                if (jv_kind(item) == JV_STRING || jv_kind(item) == JV_NUMBER
                    || jv_kind(item) == JV_BOOLEAN)
                    f(int(i), textOf(item));
            }
            // An array ends here even when it yields nothing; only other values are tried as a
            // single text.
            return;
        }
        const std::string text = entryText(holder, member);
        if (!text.empty())
            f(-1, text);
    }

    void synonyms(const JsonObject *holder, const DocPath &path, const char *member,
                  const std::string &field)
    {
        eachEntry(holder, member, [&](int index, const std::string &e) {
            std::string group;
            // The reference's name is the group alone, while its entry keeps the whole text as
            // written.
            if (synonymReference(e, &group))
                add(ReferenceKind::Synonym, group, field, path, member, index, e);
        });
    }

    void flow(const JsonObject *holder, const char *member, bool allowReturn)
    {
        const std::string value = entryText(holder, member);
        if (!namesNoFlow(value, allowReturn))
            add(ReferenceKind::Flow, value, member, m_path, member, -1, value);
    }

    const DocPath &path() const { return m_path; }

private:
    static std::string textOf(const JsonValue *item)
    {
        if (const char *s = jv_string(item))
            return s;
        // Numbers and booleans are compared as their JSON text. That text is allocated, so it is
        // copied before it is freed; a failed serialization gives an empty string.
        char *t = jv_serialize(item);
        std::string out = t ? t : "";
        jv_free_text(t);
        return out;
    }

    LintPlace m_place;
    std::string m_id;
    std::string m_target;
    DocPath m_path;
    std::vector<ScriptReference> *m_out; // not owned
};

} // namespace

void nodeReferences(const std::string &id, const JsonObject *node,
                    std::vector<ScriptReference> *out)
{
    if (node == nullptr)
        return;
    Collector c(LintPlace::Node, id, {}, {"flow", id}, out);
    const NodeKind kind = nodeKindOf(jo_get_string(node, "action"));
    // The noise rules are a play node's, but a group renamed takes every "W." entry along, so
    // they count wherever they are.
    c.synonyms(node, c.path(), "noiserule", "noiserule");
    if (kind == NodeKind::Play) {
        const std::string kb = entryText(node, "kb");
        if (!kb.empty())
            c.add(ReferenceKind::KbClass, kb, "kb", c.path(), "kb", -1, kb);
        c.eachEntry(node, "globalflow", [&](int index, const std::string &g) {
            // "all" is a keyword here, not a node id, so it makes no reference.
            if (g != "all")
                c.add(ReferenceKind::GlobalFlow, g, "globalflow", c.path(), "globalflow", index, g);
        });
        c.flow(node, "kbswitchflow", true);
    }
    if (kind == NodeKind::Return) {
        const char *arg = jo_get_string(node, "argument");
        // A missing argument is passed with length 0, so std::strlen never sees a null pointer.
        const std::vector<std::string> fields =
            splitArgumentFields(arg, arg ? std::strlen(arg) : 0, argumentFieldCountOf(kind));
        // The index 0 is a field of the split argument text, not an array position: "argument"
        // itself is one string.
        if (!fields.empty() && !namesNoFlow(fields[0], false))
            c.add(ReferenceKind::Flow, fields[0], "argument[0]", c.path(), "argument", 0,
                  fields[0]);
    }
}

void linkReferences(const std::string &source, const std::string &target, const JsonObject *link,
                    std::vector<ScriptReference> *out)
{
    Collector c(LintPlace::Link, source, target, {"flow", source, "subflow", target}, out);
    // The target is named by a key of "subflow", not by a value. Hence the path stops at
    // "subflow", member stays empty and there is no index; field is empty as well, which
    // referencePlaceText relies on.
    c.add(ReferenceKind::Flow, target, {}, {"flow", source, "subflow"}, {}, -1, target);
    c.synonyms(jo_get_object(link, "condition"), {"flow", source, "subflow", target, "condition"},
               "text", "condition.text");
}

void promptReferences(const std::string &id, const JsonObject *prompt,
                      std::vector<ScriptReference> *out)
{
    if (prompt == nullptr)
        return;
    Collector c(LintPlace::KbPrompt, id, {}, {"prompt", id}, out);
    // Older files spell it "keyworks"; that one is read only when there is no "keywords".
    const char *key =
        jo_has(prompt, "keywords") || !jo_has(prompt, "keyworks") ? "keywords" : "keyworks";
    // The field shown is "keywords" under either spelling, while member keeps the key really
    // present, so the path leads to existing text.
    c.synonyms(prompt, c.path(), key, "keywords");
    c.flow(prompt, "switchflow", true);
}

std::vector<ScriptReference> scriptReferences(const JsonObject *root)
{
    std::vector<ScriptReference> out;
    const JsonObject *flow = flowSection(root);
    for (uint32_t i = 0; i < jo_count(flow); ++i) {
        const std::string id = jo_name_at(flow, i);
        const JsonObject *node = jv_object(jo_value_at(flow, i));
        // A node that is not an object arrives as null and adds nothing.
        nodeReferences(id, node, &out);
        const JsonObject *links = nodeLinks(node);
        for (uint32_t k = 0; k < jo_count(links); ++k)
            linkReferences(id, jo_name_at(links, k), jv_object(jo_value_at(links, k)), &out);
    }
    const JsonObject *prompts = jo_get_object(root, "prompt");
    for (uint32_t i = 0; i < jo_count(prompts); ++i)
        promptReferences(jo_name_at(prompts, i), jv_object(jo_value_at(prompts, i)), &out);
    return out;
}

std::vector<ScriptReference> referencesTo(const JsonObject *root, ReferenceKind kind,
                                          const std::string &name)
{
    std::vector<ScriptReference> out;
    for (ScriptReference &r : scriptReferences(root)) {
        // Both kinds name a node of "flow", so asking for Flow F1 also finds the global flow
        // entries naming F1. Asking for GlobalFlow finds only its own kind.
        const bool same =
            r.kind == kind || (kind == ReferenceKind::Flow && r.kind == ReferenceKind::GlobalFlow);
        // Moving is fine, as the list walked is a temporary that nobody else holds.
        if (same && r.name == name)
            out.push_back(std::move(r));
    }
    return out;
}

ReferenceState resolveReference(const JsonObject *root, const ScriptReference &r)
{
    switch (r.kind) {
    case ReferenceKind::Flow:
    case ReferenceKind::GlobalFlow: {
        const JsonObject *node = flowNode(flowSection(root), r.name.c_str());
        NodeKind kind = node ? nodeKindOf(jo_get_string(node, "action")) : NodeKind::Unknown;
        // A start node counts only under its fixed id. Under another id it is treated like an
        // unknown action: a flow switch to it is Missing, a global flow entry WrongKind.
        if (kind == NodeKind::Start && r.name != kStartNodeId)
            kind = NodeKind::Unknown;
        // A global flow named by a node of another kind is there but cannot be entered; any
        // other flow switch to a node the editor does not show goes nowhere.
        if (r.kind == ReferenceKind::GlobalFlow)
            return node == nullptr            ? ReferenceState::Missing
                   : kind != NodeKind::Global ? ReferenceState::WrongKind
                                              : ReferenceState::Resolved;
        return kind == NodeKind::Unknown ? ReferenceState::Missing : ReferenceState::Resolved;
    }
    case ReferenceKind::KbClass:
        // The class must be an object; a value of another type counts as missing.
        return jo_get_object(jo_get_object(root, "kb"), r.name.c_str()) != nullptr
                   ? ReferenceState::Resolved
                   : ReferenceState::Missing;
    case ReferenceKind::Synonym:
        // Presence is enough here, whatever type the group's value has.
        return jo_has(jo_get_object(root, "synonym"), r.name.c_str()) == 1
                   ? ReferenceState::Resolved
                   : ReferenceState::Missing;
    }
    return ReferenceState::Missing;
}

std::string referencePlaceText(const ScriptReference &r)
{
    // A finding with nothing but its place filled in, so that references and lint findings word a
    // place alike. A link's target has no field and shows the place alone.
    LintFinding f;
    f.place = r.place;
    f.id = r.id;
    f.target = r.target;
    const std::string place = lintPlaceText(f);
    return r.field.empty() ? place : place + " " + r.field;
}
