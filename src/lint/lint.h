#pragma once
// The checks a call script gets before it goes live: the problems the editor accepts without a
// word but the voice server stumbles over on a live line (a branch to nowhere, a node no branch
// reaches, a regular expression that does not compile, a reference to a removed class, group or
// global flow, a voice file that is not there). One finding per problem, each naming the element
// it belongs to, so the editor can select it and the command line can print it.
//
// Reads the document only; never changes it. Texts are UTF-8.

#include <atomic>
#include <string>
#include <vector>

struct JsonObject;

enum class LintSeverity { Error, Warning };

// What a finding belongs to.
enum class LintPlace {
    Document, // the script as a whole
    Node,     // id: the node id
    Link,     // id: the source node id, target: the target node id
    KbClass,  // id: the knowledge-base class id ("kb" member)
    KbPrompt, // id: the prompt id ("prompt" member)
    Synonym,  // id: the synonym group name
    Global,   // id: the dotted key from the root ("global.vad_mode", "classify")
};

struct LintFinding
{
    LintSeverity severity = LintSeverity::Error;
    std::string check; // a stable name of the rule, for tools and tests ("link-target-missing")
    LintPlace place = LintPlace::Document;
    std::string id;
    std::string target;
    std::string field;   // the property it is about ("condition.text", "argument[0]"), or empty
    std::string message; // what is wrong, for the designer (Chinese)
};

struct LintOptions
{
    // Folders where the voice files named in the script are looked for (the script's own folder
    // first); a relative "global.voicedir" is taken relative to the first of them. With no
    // folders, voice files are not checked.
    std::vector<std::string> voiceFolders;
    // When set, the check looks at it between nodes and stops soon after it turns true; the
    // findings are then incomplete (LintSummary::stopped). Not owned.
    const std::atomic<bool> *stop = nullptr;
};

// Every finding for the document root, in a stable order: document, nodes and their links in
// document order, knowledge base, synonym groups, global settings. A null root gives one finding.
std::vector<LintFinding> lintDocument(const JsonObject *root, const LintOptions &options = {});

// The first findings of a check and how many there are of each severity in all.
struct LintSummary
{
    std::vector<LintFinding> findings; // the first `keep`, in lintDocument's order
    size_t errors = 0;
    size_t warnings = 0;
    bool stopped = false; // the options' stop turned true before the check was done
};
// As lintDocument, keeping only the first keep findings: a script that breaks a rule in every
// node does not hold them all in memory for a list nobody reads to the end.
LintSummary lintDocumentSummary(const JsonObject *root, const LintOptions &options, size_t keep);

// Whether any finding is an error.
bool lintHasErrors(const std::vector<LintFinding> &findings);

// "error" or "warning".
const char *lintSeverityName(LintSeverity severity);
// The element as the designer reads it: "F12", "F12 -> F13", "知识库分类 C3", "知识库问题 P5",
// "同义词组 名字", "global.vad_mode"; empty for the document.
std::string lintPlaceText(const LintFinding &f);
// One line of text: "error: F12 -> F13: <field>: message" (no FILE prefix, no line feed).
std::string lintFindingLine(const LintFinding &f);
// The findings as a compact JSON array of objects with the members "severity", "check", "place"
// ("document", "node", "link", "kbclass", "prompt", "synonym", "global"), "id", "target",
// "field" and "message".
std::string lintFindingsJson(const std::vector<LintFinding> &findings);
