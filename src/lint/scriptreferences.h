#pragma once
// The places of a script that name another of its elements: a play node's global flows
// ("globalflow"), its knowledge-base class ("kb") and the flow it switches to after an answer
// ("kbswitchflow"); a return node's flow (argument[0]); a prompt's flow ("switchflow"); a link's
// target; and the synonym groups named by entries "W." + name in the text conditions of links
// ("condition.text"), the noise rules of nodes ("noiserule") and the keywords of prompts.
//
// One look-up serves the checks (a reference to a flow, class or group that is not there), the
// editor's list of what refers to an element, and the renames that take references along, so
// the three never disagree about what counts as a reference. The tree is only read.

#include "lint/lint.h"
#include "model/documentedit.h"

#include <string>
#include <vector>

struct JsonObject;

enum class ReferenceKind {
    Flow,       // a node id; "return" counts for a return node, as the voice server reads it
    GlobalFlow, // the id of a global node
    KbClass,    // a knowledge-base class id
    Synonym,    // a synonym group name
};

struct ScriptReference
{
    ReferenceKind kind = ReferenceKind::Flow;
    std::string name; // what is named: the id or the group name
    // Where: the element (Node, Link or KbPrompt, as in lint findings) and the field as checks
    // name it ("globalflow", "kb", "argument[0]", "condition.text", "keywords", or empty for a
    // link's target).
    LintPlace place = LintPlace::Node;
    std::string id;
    std::string target;
    std::string field;
    // How it is stored: the member of the object at path, and the entry's index when the member
    // is a list (-1: the member is the name's own string). Empty member for a link's target,
    // which is the link's own name.
    DocPath path;
    std::string member;
    int index = -1;
    std::string entry; // the text as stored ("W.肯定", "F2")
};

// The references of one node (id, entry of "flow"), appended to *out in the order of its fields.
void nodeReferences(const std::string &id, const JsonObject *node,
                    std::vector<ScriptReference> *out);
// The references of the link from source to target (link: its object, may be null).
void linkReferences(const std::string &source, const std::string &target, const JsonObject *link,
                    std::vector<ScriptReference> *out);
// The references of the prompt id (its object of "prompt").
void promptReferences(const std::string &id, const JsonObject *prompt,
                      std::vector<ScriptReference> *out);

// Every reference of root in document order: each node, then its links; then the prompts.
// Nothing for a null root.
std::vector<ScriptReference> scriptReferences(const JsonObject *root);
// The references to the element of the kind named name. A global node is named by both kinds:
// asked for as a Flow it also lists the "globalflow" entries naming it.
std::vector<ScriptReference> referencesTo(const JsonObject *root, ReferenceKind kind,
                                          const std::string &name);

enum class ReferenceState {
    Resolved,
    Missing,   // nothing of that name
    WrongKind, // a node of that id that is no global flow
};
// Whether what r names is in root.
ReferenceState resolveReference(const JsonObject *root, const ScriptReference &r);

// "F3 kbswitchflow", "F1 -> F2 condition.text", "知识库问题 P5 keywords": where r is, as the
// designer reads it.
std::string referencePlaceText(const ScriptReference &r);
