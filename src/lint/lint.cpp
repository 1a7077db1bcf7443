/*
 * Checks a dialogue-flow document held as parsed JSON and returns findings, each with a severity,
 * a check name, a place and a message, without changing the document. The public functions build a
 * Checker, whose run() first indexes the nodes and then goes through per-node checks and a series
 * of whole-document stages. Those checks share the node index, the voice folders and a cache of
 * pattern errors, so collection has to finish before links or references are looked up. Findings
 * go through add(), which counts them by severity and stores them up to a limit. A caller's stop
 * flag is polled between steps and ends the run early with what was found so far. The remaining
 * functions turn findings into display lines or JSON.
 */
#include "lint/lint.h"

#include "lint/branchmatch.h"
#include "lint/pattern.h"
#include "lint/scriptreferences.h"
#include "lint/scriptrules.h"
#include "model/argumentfields.h"
#include "model/entrytext.h"
#include "model/flowdoc.h"
#include "model/json.h"
#include "model/linetext.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <system_error>
#include <unordered_map>

namespace {

namespace fs = std::filesystem;

// The prompt lists of the node types that play files.
const char *const kPlayPromptLists[] = {
    "playbacks",   "replaybacks",     "thirdplaybacks",   "fourplaybacks",
    "kbplaybacks", "returnplaybacks", "timeoutplaybacks", "mismatchplaybacks",
};

// Yes/no properties (candidates 0 and 1) per node type.
const char *const kPlayFlags[] = {"triggernotify", "kb_priority", "timeoutaddplayback",
                                  "mismatchaddplayback", "quickresponse"};
// Here "ignoredisablebreak" is a plain 0/1 flag; on a play node the same property ranges from 0 to
// 3 and is tested separately in checkPlay.
const char *const kGlobalFlags[] = {"ignoredisablebreak", "disablelargemodel", "iskb"};
// The order matters: checkNode passes a count of 1 for hangup, queue and transfer nodes, so the
// first name applies to those as well, while return nodes take the whole list.
const char *const kReturnFlags[] = {"triggernotify", "kbreplay", "blockplay"};

// Names accepted in the "variable" of a classification rule. The comparison is exact, so a new
// variable has to be added here or checkGlobalSettings reports it as unknown.
const char *const kClassifyVariables[] = {
    "talk_time",
    "respond_count",
    "positive_respond_count",
    "passive_respond_count",
    "intentional_count",
    "unintentional_count",
    "trigger_kb",
    "trigger_global_flow",
    "proactively_hangup",
};
// There is no equality operator in the list, so a rule comparing with "=" or "==" is reported.
const char *const kClassifyCompares[] = {">", ">=", "<", "<="};

// What the checks need to know of one node, worked out once in collectNodes and only read
// afterwards.
struct NodeInfo
{
    std::string id;
    // Borrowed from the document and null when the node's value is not a JSON object; checkNode
    // returns early in that case, before anything reads the properties.
    const JsonObject *entry = nullptr;
    NodeKind kind = NodeKind::Unknown;
    std::vector<std::string> args;     // the fields of "argument", split once
    std::vector<ScriptReference> refs; // what the node names, looked up once
};

// Holds the state of a single run. Counters, findings and the node index start empty and are not
// reset by run(), so each document needs its own instance.
class Checker
{
public:
    // Root and options are kept as a pointer and a reference, so both must outlive the checker.
    // The default limit of SIZE_MAX keeps every finding.
    Checker(const JsonObject *root, const LintOptions &options, size_t keep = SIZE_MAX)
        : m_root(root), m_options(options), m_keep(keep)
    {
    }

    std::vector<LintFinding> run();
    size_t errors() const { return m_errors; }
    size_t warnings() const { return m_warnings; }
    // Polls the caller's flag and latches the answer: once it has been seen set, it stays true
    // even if the caller clears the flag. Later stages rely on this when an earlier one left its
    // results incomplete. A relaxed load is enough because no other data is read on the strength
    // of the flag.
    bool stopped() const
    {
        m_stopped =
            m_stopped
            || (m_options.stop != nullptr && m_options.stop->load(std::memory_order_relaxed));
        return m_stopped;
    }

private:
    // The single entry for findings, so that the totals and the stored list follow one rule.
    void add(LintSeverity s, const char *check, LintPlace place, const std::string &id,
             const std::string &target, const std::string &field, const std::string &message)
    {
        // Counted before the limit is tested, so the totals cover findings that are not stored.
        // With a limit of 2 and 5 errors, 2 are kept and m_errors is 5.
        ++(s == LintSeverity::Error ? m_errors : m_warnings);
        if (m_out.size() >= m_keep)
            return;
        LintFinding f;
        f.severity = s;
        f.check = check;
        f.place = place;
        f.id = id;
        f.target = target;
        f.field = field;
        f.message = message;
        m_out.push_back(std::move(f));
    }
    // Shorthand for a finding on the node itself; the target stays empty because only link
    // findings have one.
    void nodeError(const NodeInfo &n, const char *check, const std::string &field,
                   const std::string &message)
    {
        add(LintSeverity::Error, check, LintPlace::Node, n.id, {}, field, message);
    }
    void nodeWarning(const NodeInfo &n, const char *check, const std::string &field,
                     const std::string &message)
    {
        add(LintSeverity::Warning, check, LintPlace::Node, n.id, {}, field, message);
    }

    // Looks up a node by id and returns null for an unknown one. The pointer refers to an element
    // of m_nodes, so it holds only while that vector does not grow, which is the case once
    // collectNodes is done.
    const NodeInfo *node(const std::string &id) const
    {
        auto it = m_index.find(id);
        return it == m_index.end() ? nullptr : &m_nodes[it->second];
    }

    void collectNodes();
    void checkNode(const NodeInfo &n);
    void checkLinks(const NodeInfo &n);
    void checkLink(const NodeInfo &n, const std::string &target, const JsonObject *link);
    void checkBranchOrder(const NodeInfo &n);
    void checkKeywordOverlap(const NodeInfo &n, const std::vector<OrderedBranch> &branches);
    void checkPlay(const NodeInfo &n);
    void checkArguments(const NodeInfo &n);
    // Reports those references in the list whose field equals the one given, which lets callers
    // place reference findings next to the other findings of that field.
    void checkReferences(const std::vector<ScriptReference> &refs, const std::string &field);
    void checkPatterns(LintPlace place, const std::string &id, const std::string &target,
                       const std::string &field, const std::vector<std::string> &entries,
                       bool regex);
    void checkVoiceFiles(LintPlace place, const std::string &id, const std::string &field,
                         const std::vector<std::string> &entries);
    void checkFlags(const NodeInfo &n, const char *const *names, size_t count);
    // With allowSeconds a trailing "s" is accepted, so "3" and "10s" both pass.
    void checkCount(const NodeInfo &n, const char *name, bool allowSeconds);
    void checkReachability();
    void checkGlobalUse();
    void checkKnowledgeBase();
    void checkSynonyms();
    void checkGlobalSettings();
    bool voiceFileExists(const std::string &name) const;

    const JsonObject *m_root;
    // A reference, not a copy: the stop flag and the folders are read through it during the run.
    const LintOptions &m_options;
    const JsonObject *m_flow = nullptr;
    std::vector<NodeInfo> m_nodes;
    // Maps a node id to its position in m_nodes. Positions stay valid while the vector grows,
    // where pointers would not.
    std::unordered_map<std::string, size_t> m_index;
    // The value is the error text, and an empty one marks a pattern that compiled, so good
    // patterns are remembered too.
    std::unordered_map<std::string, std::string> m_patternErrors; // by pattern text
    std::vector<LintFinding> m_out;
    // Limits the stored findings, not the counts. The findings kept are the first ones met,
    // whatever their severity.
    size_t m_keep = SIZE_MAX;
    // Mutable so that the const query stopped() can latch it.
    mutable bool m_stopped = false;
    size_t m_errors = 0;
    size_t m_warnings = 0;
    // The folders from the options in their order, followed by the document's own voice directory
    // when run() resolved one. checkGlobalSettings depends on that one being last.
    std::vector<std::string> m_voiceDirs; // resolved once
};

// A value as a finding quotes it, a long one cut short: findings are read in a table row.
std::string inQuotes(const std::string &s)
{
    return "\"" + quotedPattern(s) + "\"";
}

// Runs the whole check in a fixed order, which is also the order of the findings. A stop returns
// what has been gathered up to that point.
std::vector<LintFinding> Checker::run()
{
    // A missing root is reported as a finding rather than failing, and nothing after this point is
    // tried.
    if (m_root == nullptr) {
        add(LintSeverity::Error, "not-a-document", LintPlace::Document, {}, {}, {}, "不是流程文档");
        return m_out;
    }
    for (const std::string &f : m_options.voiceFolders)
        m_voiceDirs.push_back(f);
    const std::string voicedir = entryText(m_root, "global.voicedir");
    // Without a folder from the caller there is no base for a relative path and voice files are
    // not checked at all, so the document's directory is not added either.
    if (!voicedir.empty() && !m_options.voiceFolders.empty()) {
        fs::path p(voicedir);
        // A relative directory is taken from the first folder: "rec" with "/data/a" becomes
        // "/data/a/rec". An absolute one is used as it stands.
        if (p.is_relative())
            p = fs::path(m_options.voiceFolders.front()) / p;
        m_voiceDirs.push_back(p.string());
    }

    m_flow = flowSection(m_root);
    // All nodes are indexed before any is checked, because a branch may point to a node that comes
    // later in the document.
    collectNodes();
    // A stop during collection leaves the index incomplete. Going on would report existing nodes
    // as missing.
    if (stopped())
        return m_out;
    // The id alone is not enough: a node with the start id but another action is also reported
    // here, since the call could not begin there.
    if (node(kStartNodeId) == nullptr || node(kStartNodeId)->kind != NodeKind::Start)
        add(LintSeverity::Error, "start-missing", LintPlace::Document, {}, {}, {},
            "缺少开始节点Start，通话无处开始");
    for (const NodeInfo &n : m_nodes) {
        if (stopped())
            return m_out;
        checkNode(n);
    }
    // The whole-document stages run after the node checks, with the stop flag polled before each.
    // A new stage is added by naming its method in this list.
    for (void (Checker::*stage)() :
         {&Checker::checkReachability, &Checker::checkGlobalUse, &Checker::checkKnowledgeBase,
          &Checker::checkSynonyms, &Checker::checkGlobalSettings}) {
        if (stopped())
            return m_out;
        (this->*stage)();
    }
    return m_out;
}

// Fills m_nodes in document order and m_index alongside it, resolving kind, arguments and
// references once so that the checks need not repeat it.
void Checker::collectNodes()
{
    const uint32_t count = jo_count(m_flow);
    for (uint32_t i = 0; i < count && !stopped(); ++i) {
        NodeInfo n;
        n.id = jo_name_at(m_flow, i);
        n.entry = jv_object(jo_value_at(m_flow, i));
        // A value that is no object becomes Unknown, which keeps it out of the reachability walk
        // and makes branches to it invalid.
        n.kind = n.entry ? nodeKindOf(jo_get_string(n.entry, "action")) : NodeKind::Unknown;
        // Only the start id may be a start node. Any other node with that action is demoted to
        // Unknown, so later code can treat the Start kind as unique to that id.
        if (n.kind == NodeKind::Start && n.id != kStartNodeId)
            n.kind = NodeKind::Unknown;
        // Arguments are split only for kinds that have argument fields; for the others args stays
        // empty. Readers must therefore test the size before indexing.
        if (const int max = argumentFieldCountOf(n.kind)) {
            const char *arg = jo_get_string(n.entry, "argument");
            // The length falls back to 0 when the property is absent, because strlen must not be
            // given a null pointer.
            n.args = splitArgumentFields(arg, arg ? std::strlen(arg) : 0, max);
        }
        nodeReferences(n.id, n.entry, &n.refs);
        // The size before the push is the index the node is about to get, and the id has to be
        // read before the node is moved away on the next line.
        m_index[n.id] = m_nodes.size();
        m_nodes.push_back(std::move(n));
    }
}

// Checks one node. A value that is no object, or an unknown action, ends the check after one
// finding, as the remaining rules depend on the kind.
void Checker::checkNode(const NodeInfo &n)
{
    if (n.entry == nullptr) {
        nodeError(n, "node-not-object", {}, "节点不是JSON对象");
        return;
    }
    if (n.kind == NodeKind::Unknown) {
        const std::string action = entryText(n.entry, "action");
        // Reached when a node other than the start one carries the start action, since
        // collectNodes demoted it. It gets its own message because the action itself is a known
        // one.
        if (action == "start")
            nodeError(n, "node-action-unknown", "action",
                      "只有Start节点可以是开始节点，编辑器不显示此节点，其分支被丢弃");
        else
            nodeError(n, "node-action-unknown", "action",
                      "动作" + inQuotes(action)
                          + "不是已知的节点类型，编辑器不显示此节点，其分支被丢弃");
        return;
    }
    if (n.kind != NodeKind::Start) {
        // Global flow nodes are numbered with G, the other kinds with F. "F12" passes for a play
        // node; "G12", "F" and "F0" do not.
        const char prefix = n.kind == NodeKind::Global ? 'G' : 'F';
        long long num = 0;
        // The length test comes first so that the characters at 0 and 1 exist when they are read.
        // The findings are warnings, so a node with an unusual id still gets the rest of its
        // checks.
        if (n.id.size() < 2 || n.id[0] != prefix || !parseInteger(n.id.substr(1), &num) || num < 1
            || n.id[1] == '-')
            nodeWarning(n, "node-id-form", "ID",
                        std::string("节点ID应为") + prefix + "加数字（如" + prefix + "1）");
    }

    checkLinks(n);
    if (n.kind == NodeKind::Start) {
        // Counts the raw branches, valid or not. A start node with one broken branch gets the
        // finding of that branch from checkLinks but not the one for having none.
        const uint32_t links = jo_count(nodeLinks(n.entry));
        if (links == 0)
            nodeError(n, "start-no-branch", {}, "开始节点没有分支，通话接通后无事可做");
        else if (links > 1)
            nodeWarning(n, "start-many-branches", {}, "开始节点只能有一个分支");
        // The rest concerns counts, prompts and arguments of the other kinds, so the start node
        // ends here.
        return;
    }
    if (n.kind == NodeKind::Global)
        checkFlags(n, kGlobalFlags, std::size(kGlobalFlags));
    if (n.kind == NodeKind::Global) {
        checkCount(n, "timelimit", false);
        checkCount(n, "asrcountlimit", false);
    } else {
        checkCount(n, "repetition", false);
        // The main prompt list is checked here for the kinds that are neither start nor global,
        // play nodes included. checkPlay therefore leaves it out.
        checkVoiceFiles(LintPlace::Node, n.id, "playbacks", entryTextList(n.entry, "playbacks"));
    }
    if (n.kind == NodeKind::Play)
        checkPlay(n);
    // Passing 1 instead of the array size limits the test to the first name of the list.
    if (n.kind == NodeKind::Hangup || n.kind == NodeKind::Acd || n.kind == NodeKind::Transfer)
        checkFlags(n, kReturnFlags, 1);
    if (n.kind == NodeKind::Return)
        checkFlags(n, kReturnFlags, std::size(kReturnFlags));
    checkArguments(n);
    // Play nodes report their noise rule references in checkPlay, next to the patterns of that
    // rule. Doing it here as well would report them twice.
    if (n.kind != NodeKind::Play)
        checkReferences(n.refs, "noiserule");

    const uint32_t links = jo_count(nodeLinks(n.entry));
    // Play and global nodes have nothing else that carries the call on, so a missing branch is an
    // error. A queue node may end otherwise and gets only a warning further down.
    if (links == 0 && (n.kind == NodeKind::Play || n.kind == NodeKind::Global))
        nodeError(n, "no-branch", {},
                  std::string(nodeKindLabel(n.kind))
                      + "节点没有任何分支，也没有挂机，通话会停在这里");
    if (links == 0 && n.kind == NodeKind::Acd)
        nodeWarning(n, "no-branch", {}, "排队节点没有分支，排队结束（超时、出错）后无处可去");
}

// Compares text, not numbers: "01" or "true" is reported, while an absent or empty property passes
// as unset.
void Checker::checkFlags(const NodeInfo &n, const char *const *names, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const std::string v = entryText(n.entry, names[i]);
        if (!v.empty() && v != "0" && v != "1")
            nodeWarning(n, "flag-form", names[i], "取值" + inQuotes(v) + "应为0或1");
    }
}

// Accepts an absent value or a non-negative integer. "-1" and "abc" are reported.
void Checker::checkCount(const NodeInfo &n, const char *name, bool allowSeconds)
{
    std::string v = entryText(n.entry, name);
    if (v.empty())
        return;
    // The unit is cut from the copy only, which is why the message below reads the property again
    // to quote what the document holds.
    if (allowSeconds && v.back() == 's')
        v.pop_back();
    long long x = 0;
    if (!parseInteger(v, &x) || x < 0)
        nodeWarning(n, "count-form", name,
                    "取值" + inQuotes(entryText(n.entry, name))
                        + (allowSeconds ? "应为非负整数（次数）或整数加s（秒）" : "应为非负整数"));
}

// Checks each branch by itself first and then the branches against one another, since the order
// check assumes that form errors are reported elsewhere.
void Checker::checkLinks(const NodeInfo &n)
{
    const JsonValue *sub = jo_get_value(n.entry, "subflow");
    // An absent "subflow" is no finding here; a node that needs branches is told so in checkNode.
    // A value of another type would hide its branches, hence the error and the early return.
    if (sub != nullptr && jv_kind(sub) != JV_OBJECT) {
        nodeError(n, "subflow-not-object", "subflow", "subflow不是JSON对象，其中的分支全部失效");
        return;
    }
    const JsonObject *links = jv_object(sub);
    const uint32_t count = jo_count(links);
    for (uint32_t i = 0; i < count; ++i)
        checkLink(n, jo_name_at(links, i), jv_object(jo_value_at(links, i)));
    checkBranchOrder(n);
}

// The target is judged before the branch's own content. A branch whose target is missing, of
// unknown kind or the node itself gets a single finding, because it would be dropped with all its
// conditions.
void Checker::checkLink(const NodeInfo &n, const std::string &target, const JsonObject *link)
{
    auto error = [&](const char *check, const std::string &field, const std::string &msg) {
        add(LintSeverity::Error, check, LintPlace::Link, n.id, target, field, msg);
    };
    auto warning = [&](const char *check, const std::string &field, const std::string &msg) {
        add(LintSeverity::Warning, check, LintPlace::Link, n.id, target, field, msg);
    };
    const NodeInfo *t = node(target);
    if (t == nullptr) {
        error("link-target-missing", {}, "分支指向不存在的节点" + target);
        return;
    }
    if (target == n.id) {
        error("link-to-self", {}, "分支指向节点自身，编辑器加载时会丢弃它");
        return;
    }
    if (t->kind == NodeKind::Unknown) {
        error("link-target-unknown", {},
              "分支指向类型未知的节点" + target + "，编辑器加载时会丢弃它");
        return;
    }
    // No return follows this error: the target exists, so the priority, weight and conditions of
    // the branch are still examined.
    if (t->kind == NodeKind::Start || t->kind == NodeKind::Global) {
        error("link-target-kind", {},
              std::string("分支不能指向") + nodeKindLabel(t->kind) + "节点");
    }
    if (link == nullptr) {
        error("link-not-object", {}, "分支不是JSON对象");
        return;
    }
    if (n.kind == NodeKind::Hangup || n.kind == NodeKind::Transfer || n.kind == NodeKind::Return)
        warning("link-source-kind", {},
                std::string(nodeKindLabel(n.kind)) + "节点之后不会再执行分支");

    const std::string priority = entryText(link, "priority");
    // Receives the parsed number, which is not used further; only whether the text is an integer
    // matters for priority and weight, and negative values pass.
    long long x = 0;
    if (!priority.empty() && !parseInteger(priority, &x))
        warning("priority-form", "priority", "优先级" + inQuotes(priority) + "应为整数");
    const std::string weight = entryText(link, "keywordweight");
    if (!weight.empty() && !parseInteger(weight, &x))
        warning("keywordweight-form", "keywordweight",
                "关键词权重" + inQuotes(weight) + "应为整数（正数积极，负数消极，0中性）");
    const std::string clean = entryText(link, "cleaninput");
    if (!clean.empty() && clean != "0" && clean != "1")
        warning("flag-form", "cleaninput", "取值" + inQuotes(clean) + "应为0或1");
    const JsonValue *condition = jo_get_value(link, "condition");
    // An absent condition is allowed. One of another type leaves nothing to read below, so the
    // check ends here.
    if (condition != nullptr && jv_kind(condition) != JV_OBJECT) {
        error("condition-not-object", "condition", "condition不是JSON对象，分支的条件全部失效");
        return;
    }

    // A bit mask of the condition kinds that take effect on branches of this node kind.
    const int kinds = conditionKindsOf(n.kind);
    struct Cond
    {
        int bit;
        const char *field;
        const char *label;
    };
    // Pairs each bit with its property path and the label used in messages. A new condition kind
    // needs an entry here and in the parallel arrays of checkBranchOrder.
    const Cond conds[] = {{kTextCondition, "condition.text", "文本"},
                          {kCompleteCondition, "condition.complete", "完成"},
                          {kKeyCondition, "condition.dtmf", "按键"}};
    for (const Cond &c : conds) {
        const std::vector<std::string> entries = entryTextList(link, c.field);
        if (entries.empty())
            continue;
        // Entries of a kind the node does not evaluate get one warning for the whole list, and
        // their form is not looked at.
        if ((kinds & c.bit) == 0) {
            warning("condition-kind", c.field,
                    std::string(nodeKindLabel(n.kind)) + "节点的分支没有" + c.label
                        + "条件，这些条件不会生效");
            continue;
        }
        if (c.bit == kTextCondition) {
            // Regular expressions and synonym references share this list. checkPatterns skips the
            // references, and the lookup below reports those that do not resolve.
            checkPatterns(LintPlace::Link, n.id, target, c.field, entries, true);
            std::vector<ScriptReference> refs;
            linkReferences(n.id, target, link, &refs);
            checkReferences(refs, c.field);
        } else if (c.bit == kCompleteCondition) {
            // Queue nodes do not take BREAK as a completion reason, and the error text leaves it
            // out for them.
            const bool allowBreak = n.kind != NodeKind::Acd;
            for (const std::string &e : entries) {
                if (isAnyCondition(e))
                    continue;
                // Form 1 is a reason without its bracketed detail and only earns a warning; form 2
                // does not fit the format and is an error. Other results are accepted.
                const int form = completionConditionForm(e, allowBreak);
                if (form == 1)
                    warning("complete-form", c.field,
                            "完成原因" + inQuotes(e) + "缺少括号中的具体原因，应写成" + e
                                + "(具体原因)");
                else if (form == 2)
                    error("complete-form", c.field,
                          "完成原因" + inQuotes(e) + "不符合格式"
                              + (allowBreak ? "[BREAK|DONE|TIMEOUT|ERROR](具体原因)"
                                            : "[DONE|TIMEOUT|ERROR](具体原因)")
                              + "或ANY");
            }
        } else {
            // "ANY" is let through first because it is valid for keys without having the form of a
            // key condition.
            for (const std::string &e : entries) {
                if (!isAnyCondition(e) && !keyConditionForm(e))
                    error("dtmf-form", c.field,
                          "按键条件" + inQuotes(e)
                              + "不符合格式：d或D后跟按键（0-9、*、#、A-D），或ANY");
            }
        }
    }
}

// Looks for branches whose order is ambiguous or that can never be chosen. Three passes over the
// same ordered list deal with equal priorities, missing priorities and "ANY" shadowing, and text
// keywords are then compared separately.
void Checker::checkBranchOrder(const NodeInfo &n)
{
    const int kinds = conditionKindsOf(n.kind);
    // Branches of such a node carry no effective conditions, so their matching order has no
    // meaning.
    if (kinds == 0)
        return;
    // The branches come in the order in which they are matched, and the shadowing and overlap
    // tests depend on it.
    const std::vector<OrderedBranch> branches = orderedBranches(n.entry);
    // Keeps the first branch met for each priority. If F3, F4 and F5 all have priority 2, F4 and
    // F5 are each reported against F3.
    std::map<long long, std::string> byPriority;
    for (const OrderedBranch &b : branches) {
        // A branch without a usable number cannot collide with another; empty priorities are
        // handled in the next pass and malformed ones in checkLink.
        if (!b.numbered || b.link == nullptr)
            continue;
        auto it = byPriority.find(b.priority);
        if (it != byPriority.end())
            add(LintSeverity::Warning, "priority-duplicate", LintPlace::Link, n.id, b.target,
                "priority",
                "与分支" + n.id + " -> " + it->second + "的优先级相同（"
                    + std::to_string(b.priority) + "），匹配顺序不确定");
        else
            byPriority[b.priority] = b.target;
    }
    // Without a priority a branch is matched after the numbered ones, in file order, which the
    // canvas does not show; with one branch only the order does not matter.
    int live = 0;
    // Counts the branches that survive loading, leaving out those to missing or unknown nodes or
    // to the node itself. Of three branches with one to itself and one to a missing node, a single
    // one is live and no priority is asked for.
    for (const OrderedBranch &b : branches) {
        const NodeInfo *t = node(b.target);
        live +=
            b.link != nullptr && t != nullptr && t->kind != NodeKind::Unknown && b.target != n.id;
    }
    for (const OrderedBranch &b : branches) {
        const NodeInfo *t = node(b.target);
        // Tests the text rather than the parsed number, so a malformed priority is not reported a
        // second time as missing.
        if (live > 1 && b.link != nullptr && t != nullptr && t->kind != NodeKind::Unknown
            && b.target != n.id && b.priorityText.empty())
            add(LintSeverity::Warning, "priority-missing", LintPlace::Link, n.id, b.target,
                "priority", "节点有多个分支，这个分支没有优先级，匹配顺序不确定");
    }

    // The two arrays and anyBy share the index k and must keep the same order and length.
    const char *const fields[] = {"condition.text", "condition.complete", "condition.dtmf"};
    const int bits[] = {kTextCondition, kCompleteCondition, kKeyCondition};
    // For each condition kind, the target of the first branch that holds "ANY"; empty while there
    // is none. Branches after it cannot be reached through that kind.
    std::string anyBy[3];
    for (const OrderedBranch &b : branches) {
        if (b.link == nullptr || node(b.target) == nullptr)
            continue;
        bool hasAny = false;
        // Stays true only while every condition kind the branch uses is already covered. After a
        // branch with text "ANY", one with only text entries is shadowed, but one that also has a
        // key condition can still be chosen by key unless an earlier key "ANY" exists.
        bool allShadowed = true;
        std::string shadower;
        std::vector<int> own;
        for (int k = 0; k < 3; ++k) {
            if ((kinds & bits[k]) == 0)
                continue;
            const std::vector<std::string> entries = entryTextList(b.link, fields[k]);
            if (entries.empty())
                continue;
            hasAny = true;
            // The branch named in the message is the one covering the first of its kinds, even
            // when other kinds are covered by different branches.
            if (anyBy[k].empty())
                allShadowed = false;
            else if (shadower.empty())
                shadower = anyBy[k];
            own.push_back(k);
        }
        // Without hasAny, a branch with no conditions at all would count as fully shadowed.
        if (hasAny && allShadowed)
            add(LintSeverity::Warning, "branch-shadowed", LintPlace::Link, n.id, b.target, {},
                "条件全部被前面的分支" + n.id + " -> " + shadower + "的ANY覆盖，永远不会匹配");
        // The branch's own "ANY" is recorded after its shadowing test; done earlier, the branch
        // would be reported as shadowing itself. A kind already covered keeps its first holder.
        for (int k : own) {
            if (!anyBy[k].empty())
                continue;
            for (const std::string &e : entryTextList(b.link, fields[k])) {
                if (isAnyCondition(e)) {
                    anyBy[k] = b.target;
                    break;
                }
            }
        }
    }
    if ((kinds & kTextCondition) != 0)
        checkKeywordOverlap(n, branches);
}

namespace {

// Whether a text condition entry stands for itself: no character of it has a meaning in a
// regular expression, so it matches exactly the texts that contain it.
bool isLiteralEntry(const std::string &e)
{
    // An entry with any such character is compiled as a pattern instead: "a.c" is no literal,
    // "abc" is. The empty text is excluded because it would be found in every keyword.
    return !e.empty() && e.find_first_of("\\^$.|?*+()[]{}") == std::string::npos;
}

// The non-empty words of the synonym group name.
std::vector<std::string> groupWords(const JsonObject *groups, const std::string &name)
{
    std::vector<std::string> out;
    // Elements that give no string, or an empty one, are passed over, as an empty word would seem
    // to match everything.
    const JsonArray *words = jo_get_array(groups, name.c_str());
    for (uint32_t i = 0; i < ja_count(words); ++i) {
        const char *w = ja_get_string(words, i);
        if (w != nullptr && *w != '\0')
            out.emplace_back(w);
    }
    return out;
}

// One text entry of an earlier branch, ready to be tried on the keywords of the later ones.
struct EarlierEntry
{
    std::string text;                 // the literal or pattern tried
    std::string entry;                // the condition entry it comes from ("W.group" for a word)
    std::unique_ptr<Pattern> pattern; // for an entry that is no literal
};

} // namespace

// A keyword of a later branch that an earlier branch's text condition already matches can never
// choose the later branch: "需要" before "不需要" takes every "不需要". The keywords are the later
// branch's literal entries and the words of the synonym groups it names; "ANY" on either side
// is the shadowing check's.
void Checker::checkKeywordOverlap(const NodeInfo &n, const std::vector<OrderedBranch> &branches)
{
    const JsonObject *groups = jo_get_object(m_root, "synonym");
    // Entries of the branches already passed, grouped by target and in matching order, so the
    // first hit is also the branch that would win.
    std::vector<std::pair<std::string, std::vector<EarlierEntry>>> earlier;
    for (const OrderedBranch &b : branches) {
        if (b.link == nullptr || node(b.target) == nullptr)
            continue;
        const std::vector<std::string> entries = entryTextList(b.link, "condition.text");
        // Keeps the entry next to the keyword so that the message can show which synonym group a
        // word comes from. Entries that are neither literals nor group references add no keyword,
        // since the texts they match cannot be listed.
        std::vector<std::pair<std::string, std::string>> keywords; // keyword, the entry it is of
        for (const std::string &e : entries) {
            std::string group;
            if (isAnyCondition(e))
                continue;
            if (synonymReference(e, &group)) {
                for (const std::string &w : groupWords(groups, group))
                    keywords.emplace_back(w, e);
            } else if (isLiteralEntry(e)) {
                keywords.emplace_back(e, e);
            }
        }
        for (const auto &[keyword, from] : keywords) {
            bool reported = false;
            for (const auto &[target, tried] : earlier) {
                for (const EarlierEntry &x : tried) {
                    // Matching means being contained. With "不需要" on the earlier branch and "需要" on
                    // the later one there is no hit, because the longer text does not occur in the
                    // shorter; that order is the correct one.
                    const bool hit = x.pattern ? x.pattern->search(keyword)
                                               : keyword.find(x.text) != std::string::npos;
                    if (!hit)
                        continue;
                    // Shows the word alone when it is the entry itself, and adds the group
                    // reference when the two differ.
                    auto named = [](const std::string &text, const std::string &entry) {
                        return text == entry ? inQuotes(text)
                                             : inQuotes(text) + "（" + entry + "）";
                    };
                    add(LintSeverity::Warning, "keyword-overlap", LintPlace::Link, n.id, b.target,
                        "condition.text",
                        "关键词" + named(keyword, from) + "已被前面的分支" + n.id + " -> " + target
                            + "的条件" + named(x.text, x.entry)
                            + "匹配，这个分支对它永远不会被选中");
                    // One finding per keyword is enough, as the first matching branch already
                    // takes it; the flag carries the break out of the outer loop.
                    reported = true;
                    break;
                }
                if (reported)
                    break;
            }
        }
        // Built only after the branch's keywords have been tried, so that a branch is not compared
        // with itself.
        std::vector<EarlierEntry> mine;
        for (const std::string &e : entries) {
            std::string group;
            // After an "ANY" every later keyword is the shadowing check's; an empty entry is
            // reported as such.
            if (isAnyCondition(e))
                return;
            if (e.empty())
                continue;
            if (synonymReference(e, &group)) {
                // A group's words count when one occurs in the text, as a literal would.
                for (const std::string &w : groupWords(groups, group))
                    mine.push_back({w, e, nullptr});
            } else if (isLiteralEntry(e)) {
                mine.push_back({e, e, nullptr});
            } else {
                // Compiled once per entry and kept for all later branches. An expression that
                // fails to compile matches nothing and is left out here; reporting it belongs to
                // checkPatterns.
                auto pattern = std::make_unique<Pattern>(e);
                if (pattern->ok())
                    mine.push_back({e, e, std::move(pattern)});
            }
        }
        // The patterns are owned through unique_ptr, so the list has to be moved, not copied.
        earlier.emplace_back(b.target, std::move(mine));
    }
}

// Reports empty and invalid regular expressions in one list. Synonym references are passed over
// first, because their text is a name and not an expression.
void Checker::checkPatterns(LintPlace place, const std::string &id, const std::string &target,
                            const std::string &field, const std::vector<std::string> &entries,
                            bool regex)
{
    for (const std::string &e : entries) {
        std::string group;
        // Group references are checkReferences' (scriptreferences.h).
        if (synonymReference(e, &group))
            continue;
        if (!regex)
            continue;
        // Tested before compiling: an empty expression is valid but matches any text, so it earns
        // a warning rather than an error.
        if (e.empty()) {
            add(LintSeverity::Warning, "pattern-empty", place, id, target, field,
                "空的正则表达式匹配任意文本");
            continue;
        }
        // "ANY" has its special meaning only in text conditions. In a noise rule it goes on to be
        // compiled like other text.
        if (field == "condition.text" && isAnyCondition(e))
            continue;
        // Scripts repeat the same keywords on many branches; each compiles once.
        auto known = m_patternErrors.find(e);
        // On a miss the expression is compiled once and its error text stored, empty when it is
        // fine. The lookup result then refers to the stored entry in both cases.
        if (known == m_patternErrors.end())
            known = m_patternErrors.emplace(e, Pattern(e).error()).first;
        if (!known->second.empty())
            add(LintSeverity::Error, "regex-invalid", place, id, target, field,
                "正则表达式" + inQuotes(e) + "无效：" + known->second);
    }
}

// Rules that apply to play nodes alone: the form of their own properties, settings that need a
// global counterpart, and branch conditions that the node's input settings would keep from
// working.
void Checker::checkPlay(const NodeInfo &n)
{
    checkFlags(n, kPlayFlags, std::size(kPlayFlags));
    checkCount(n, "sourceflowdepth", false);
    checkCount(n, "timeoutrepetition", true);
    checkCount(n, "mismatchrepetition", true);
    // Starts at 1 because checkNode has already checked the first list, "playbacks", for this
    // node.
    for (size_t i = 1; i < std::size(kPlayPromptLists); ++i)
        checkVoiceFiles(LintPlace::Node, n.id, kPlayPromptLists[i],
                        entryTextList(n.entry, kPlayPromptLists[i]));
    checkPatterns(LintPlace::Node, n.id, {}, "noiserule", entryTextList(n.entry, "noiserule"),
                  true);
    checkReferences(n.refs, "noiserule");

    long long x = 0;
    const std::string largemodel = entryText(n.entry, "largemodel");
    // The second test relies on the x parsed here: "5" is in range and leaves x at 5, so a missing
    // model address is then reported. "40" gets only the form warning, and an unset property
    // leaves x at 0.
    if (!largemodel.empty() && (!parseInteger(largemodel, &x) || x < 0 || x > 31))
        nodeWarning(n, "largemodel-form", "largemodel",
                    "取值" + inQuotes(largemodel) + "应为1、2、4、8、16之和（0到31）");
    else if (x > 0 && entryText(m_root, "largemodel.url").empty())
        nodeWarning(n, "largemodel-unset", "largemodel",
                    "启用了大模型匹配，但全局配置中没有大模型地址");
    if (!entryText(n.entry, "nlpid").empty() && entryText(m_root, "global.nlpurl").empty())
        nodeWarning(n, "nlp-unset", "nlpid", "设置了NLPID，但全局配置中没有NLP接口地址");
    const std::string ignore = entryText(n.entry, "ignoredisablebreak");
    // Wider than the flag of the same name on global flow nodes: 0 to 3 are accepted here.
    if (!ignore.empty() && (!parseInteger(ignore, &x) || x < 0 || x > 3))
        nodeWarning(n, "flag-form", "ignoredisablebreak", "取值" + inQuotes(ignore) + "应为0到3");
    const std::string disable = entryText(n.entry, "disablebreak");
    // -1 is a permitted value, so the lower bound differs from the other counts.
    if (!disable.empty() && (!parseInteger(disable, &x) || x < -1))
        nodeWarning(n, "disablebreak-form", "disablebreak",
                    "取值" + inQuotes(disable) + "应为-1、0或正整数（毫秒）");

    // One call per field groups the findings by field in this fixed order; the noise rule
    // references were handled above.
    for (const char *field : {"kb", "globalflow", "kbswitchflow"})
        checkReferences(n.refs, field);

    const std::string filter = entryText(n.entry, "filter.dtmf");
    if (!dtmfFilterForm(filter))
        nodeError(n, "dtmf-filter-form", "filter.dtmf",
                  "DTMF终止符" + inQuotes(filter) + "应为一个按键、any、none或max=个数");

    // What the branches listen for, against what the node lets through.
    bool keyBranch = false;
    bool textBranch = false;
    bool terminatedKeys = false;
    const JsonObject *links = nodeLinks(n.entry);
    for (uint32_t i = 0; i < jo_count(links); ++i) {
        const JsonObject *link = jv_object(jo_value_at(links, i));
        for (const std::string &e : entryTextList(link, "condition.dtmf")) {
            keyBranch = true;
            // Only an upper-case D at the start marks an entry that needs terminated input;
            // entries with a lower-case d leave the flag alone.
            terminatedKeys = terminatedKeys || (!e.empty() && e[0] == 'D');
        }
        textBranch = textBranch || !entryTextList(link, "condition.text").empty();
    }
    // Key branches without a filter are an error because no key would be processed. The reverse is
    // only a warning, and it is dropped when the node names global flows.
    if (keyBranch && filter.empty())
        nodeError(n, "dtmf-filter-unset", "filter.dtmf",
                  "没有设置DTMF终止符，按键输入不会被处理，按键分支不会生效");
    else if (!keyBranch && !filter.empty() && entryTextList(n.entry, "globalflow").empty())
        nodeWarning(n, "dtmf-without-branch", "filter.dtmf", "监听按键输入，但没有按键分支");
    // With "none" the input never begins with D, so "D12" could not match; entries beginning with
    // "d" are unaffected.
    if (terminatedKeys && filter == "none")
        nodeWarning(n, "dtmf-terminator-none", "filter.dtmf",
                    "DTMF终止符为none，输入不会以D开头，D开头的按键条件不会匹配");

    // The size test guards the index, since args may be empty.
    if (textBranch && !n.args.empty() && n.args[0] == "0")
        nodeWarning(n, "text-without-asr", "argument[0]",
                    "模式为0（不启动ASR识别），文本分支不会生效");
}

// Resolves references against the document and turns failures into errors placed where the
// reference was found, so nodes, links and knowledge base prompts share this code.
void Checker::checkReferences(const std::vector<ScriptReference> &refs, const std::string &field)
{
    for (const ScriptReference &r : refs) {
        // The caller's list may hold references from several fields, and the ones of other fields
        // are left for their own call.
        if (r.field != field)
            continue;
        const ReferenceState state = resolveReference(m_root, r);
        if (state == ReferenceState::Resolved)
            continue;
        std::string message;
        const char *check = "";
        switch (r.kind) {
        case ReferenceKind::KbClass:
            check = "kb-missing";
            message = "关联的知识库分类" + r.name + "不存在";
            break;
        case ReferenceKind::GlobalFlow:
            check = "globalflow-missing";
            message = state == ReferenceState::WrongKind ? r.name + "不是全局流程节点"
                                                         : "关联的全局流程" + r.name + "不存在";
            break;
        case ReferenceKind::Flow: {
            check = "flow-reference-missing";
            // The node is looked up only for references placed on a node, because the id of a
            // prompt or link reference serves another purpose. A return node adds to the message
            // that the call is hung up.
            const NodeInfo *from = r.place == LintPlace::Node ? node(r.id) : nullptr;
            message = "切换到的流程" + inQuotes(r.name) + "不存在"
                      + (from != nullptr && from->kind == NodeKind::Return ? "，通话会被挂断" : "");
            break;
        }
        case ReferenceKind::Synonym:
            check = "synonym-missing";
            message = "引用的同义词组" + inQuotes(r.name) + "不存在";
            break;
        }
        add(LintSeverity::Error, check, r.place, r.id, r.target, r.field, message);
    }
}

// Checks the positional fields by kind. Empty fields pass as unset, except the first field of
// queue and transfer nodes, which is required.
void Checker::checkArguments(const NodeInfo &n)
{
    const std::vector<std::string> &f = n.args;
    // A field past the end reads as empty, so a short argument is treated like one with its
    // trailing fields left blank.
    auto field = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
    // Gives the field name shown in findings, such as "argument[3]"; counting starts at 0.
    auto name = [](size_t i) { return "argument[" + std::to_string(i) + "]"; };
    long long x = 0;
    auto oneOf = [&](size_t i, std::initializer_list<const char *> allowed, const char *label) {
        const std::string v = field(i);
        if (v.empty())
            return;
        for (const char *a : allowed) {
            if (v == a)
                return;
        }
        std::string list;
        for (const char *a : allowed)
            list += (list.empty() ? "" : "、") + std::string(a);
        nodeWarning(n, "argument-form", name(i),
                    std::string(label) + "取值" + inQuotes(v) + "应为" + list + "之一");
    };
    auto millis = [&](size_t i, const char *label) {
        const std::string v = field(i);
        if (!v.empty() && (!parseInteger(v, &x) || x < 0))
            nodeWarning(n, "argument-form", name(i),
                        std::string(label) + "取值" + inQuotes(v) + "应为非负整数（毫秒）");
    };

    switch (n.kind) {
    case NodeKind::Play: {
        oneOf(0, {"0", "1", "2"}, "模式");
        const std::string interrupt = field(1);
        // The five added values are masked out and what is left has to be 0 to 3. 18 is 16+2 and
        // passes; 20 leaves 4 and 512 stays 512, so both are reported.
        if (!interrupt.empty()
            && (!parseInteger(interrupt, &x) || x < 0 || ((x & ~(16LL | 32 | 64 | 128 | 256)) > 3)))
            nodeWarning(n, "argument-form", name(1),
                        "打断取值" + inQuotes(interrupt) + "应为0到3，可加上16、32、64、128、256");
        oneOf(2, {"0", "1", "2"}, "vad");
        const std::string filter = field(3);
        if (!filter.empty()) {
            char *end = nullptr;
            const double d = std::strtod(filter.c_str(), &end);
            // The whole text has to be consumed: "abc" stops at its start and "0.5x" before its
            // end, so both are reported, while 0 and 1 themselves are allowed.
            if (end == filter.c_str() || *end != '\0' || d < 0 || d > 1)
                nodeWarning(n, "argument-form", name(3),
                            "滤噪取值" + inQuotes(filter) + "应为0到1之间的数");
        }
        millis(5, "开始");
        millis(6, "停止");
        millis(7, "等待");
        millis(8, "最大");
        oneOf(11, {"0", "1", "2"}, "录音");
        oneOf(13, {"wav", "mp3"}, "格式");
        break;
    }
    case NodeKind::Acd: {
        if (field(0).empty())
            nodeError(n, "required-empty", name(0), "排队节点没有填写排队名字");
        const std::string wait = field(1);
        // The word "nowait" is tested before parsing, as it is the one accepted value that is no
        // number.
        if (!wait.empty() && wait != "nowait" && (!parseInteger(wait, &x) || x < 0))
            nodeWarning(n, "argument-form", name(1),
                        "等待取值" + inQuotes(wait) + "应为秒数或nowait");
        oneOf(2, {"0", "1", "2"}, "优先级");
        break;
    }
    case NodeKind::Transfer:
        if (field(0).empty())
            nodeError(n, "required-empty", name(0), "转移节点没有填写分机（拨号方案目的）");
        break;
    case NodeKind::Return:
        // The return target is a reference recorded under the field name built by name(0), so both
        // spellings have to stay equal.
        checkReferences(n.refs, name(0));
        break;
    default:
        break;
    }
}

// An absolute name is tried as it stands, a relative one under each folder in turn until one has
// it. The error_code overloads keep file system errors from throwing; such a file counts as
// absent.
bool Checker::voiceFileExists(const std::string &name) const
{
    std::error_code ec;
    const fs::path p(name);
    if (p.is_absolute())
        return fs::is_regular_file(p, ec);
    for (const std::string &dir : m_voiceDirs) {
        if (fs::is_regular_file(fs::path(dir) / p, ec))
            return true;
    }
    return false;
}

void Checker::checkVoiceFiles(LintPlace place, const std::string &id, const std::string &field,
                              const std::vector<std::string> &entries)
{
    // With no folder given there is nothing to compare with, so voice files go unchecked, absolute
    // names included.
    if (m_options.voiceFolders.empty())
        return;
    for (const std::string &e : entries) {
        // Prompt lists may also hold entries that are not files; these are filtered out before the
        // disk is touched.
        if (isVoiceFileEntry(e) && !voiceFileExists(e))
            add(LintSeverity::Warning, "voice-file-missing", place, id, {}, field,
                "声音文件" + inQuotes(e) + "不在脚本所在目录，也不在录音路径中");
    }
}

// Walks the graph from every entry point with an explicit stack and reports the known nodes it
// never met. For Start -> F1 -> F2 -> F1 with F3 apart, the walk ends after three nodes and F3 is
// reported.
void Checker::checkReachability()
{
    std::set<std::string> seen;
    std::vector<std::string> todo;
    // Marks a node when it is pushed, not when it is popped, so each one enters the stack once and
    // cycles end. Ids that name no known node are ignored here; other checks report them.
    auto visit = [&](const std::string &id) {
        const NodeInfo *n = node(id);
        if (n != nullptr && n->kind != NodeKind::Unknown && seen.insert(id).second)
            todo.push_back(id);
    };
    // Global flows are entered from anywhere; prompts of the knowledge base may switch to a flow.
    visit(kStartNodeId);
    for (const NodeInfo &n : m_nodes) {
        if (n.kind == NodeKind::Global)
            visit(n.id);
    }
    // The switch target of every prompt counts as an entry point, whether or not a class uses that
    // prompt.
    const JsonObject *prompts = jo_get_object(m_root, "prompt");
    for (uint32_t i = 0; i < jo_count(prompts); ++i)
        visit(entryText(jv_object(jo_value_at(prompts, i)), "switchflow"));
    while (!todo.empty() && !stopped()) {
        // Not null, since visit() pushes only ids it has found. The pointer refers to m_nodes, so
        // removing the stack entry does not affect it.
        const NodeInfo *n = node(todo.back());
        todo.pop_back();
        const JsonObject *links = nodeLinks(n->entry);
        for (uint32_t i = 0; i < jo_count(links); ++i)
            visit(jo_name_at(links, i));
        visit(entryText(n->entry, "kbswitchflow"));
        // A return node also leads to the flow named in its first argument, which is not among its
        // branches.
        if (n->kind == NodeKind::Return) {
            if (!n->args.empty())
                visit(n->args[0]);
        }
    }
    // An interrupted walk has not seen everything, and reporting from it would call reachable
    // nodes unreachable.
    if (stopped())
        return;
    for (const NodeInfo &n : m_nodes) {
        if (n.kind != NodeKind::Unknown && seen.count(n.id) == 0)
            nodeWarning(n, "unreachable", {}, "从开始节点出发没有分支能到达这个节点");
    }
}

// Warns about global flow nodes that no play node names. The names are collected first because a
// play node may come after the flow it uses.
void Checker::checkGlobalUse()
{
    std::set<std::string> used;
    bool all = false;
    for (const NodeInfo &n : m_nodes) {
        if (n.kind != NodeKind::Play)
            continue;
        for (const std::string &g : entryTextList(n.entry, "globalflow")) {
            // A single play node listing "all" counts as using every global flow, which silences
            // the warning for the whole document.
            all = all || g == "all";
            used.insert(g);
        }
    }
    for (const NodeInfo &n : m_nodes) {
        if (n.kind == NodeKind::Global && !all && used.count(n.id) == 0)
            nodeWarning(n, "global-unused", {}, "没有放音节点关联这个全局流程，它不会被触发");
    }
}

// Goes through the classes first and the prompts second, because whether a prompt is unused is
// known only after all classes have been read.
void Checker::checkKnowledgeBase()
{
    const JsonObject *kb = jo_get_object(m_root, "kb");
    const JsonObject *pool = jo_get_object(m_root, "prompt");
    // Ids listed by any class; it connects the two loops.
    std::set<std::string> inClass;
    for (uint32_t i = 0; i < jo_count(kb) && !stopped(); ++i) {
        const std::string id = jo_name_at(kb, i);
        const JsonObject *cls = jv_object(jo_value_at(kb, i));
        if (cls == nullptr) {
            add(LintSeverity::Error, "kb-class-not-object", LintPlace::KbClass, id, {}, {},
                "知识库分类不是JSON对象");
            continue;
        }
        // Starts afresh for each class, so a prompt listed in two classes is no duplicate, while
        // one listed twice in the same class is.
        std::set<std::string> listed;
        for (const std::string &p : entryTextList(cls, "prompts")) {
            // A missing prompt is reported each time it is listed and does not count as a
            // duplicate.
            if (jo_get_object(pool, p.c_str()) == nullptr)
                add(LintSeverity::Warning, "kb-prompt-missing", LintPlace::KbClass, id, {},
                    "prompts", "分类中的问题" + p + "在问题库中不存在");
            else if (!listed.insert(p).second)
                add(LintSeverity::Warning, "kb-prompt-duplicate", LintPlace::KbClass, id, {},
                    "prompts", "问题" + p + "在分类中出现多次");
            inClass.insert(p);
        }
    }
    // The stop is latched, so if the first loop was cut short this one does not start and no
    // prompt is called unused on the strength of an incomplete set.
    for (uint32_t i = 0; i < jo_count(pool) && !stopped(); ++i) {
        const std::string id = jo_name_at(pool, i);
        const JsonObject *p = jv_object(jo_value_at(pool, i));
        if (p == nullptr) {
            add(LintSeverity::Error, "kb-prompt-not-object", LintPlace::KbPrompt, id, {}, {},
                "知识库问题不是JSON对象");
            continue;
        }
        // The property holding the keywords depends on the prompt, so its name is asked for rather
        // than fixed; findings use "keywords" in either case.
        const std::vector<std::string> keywords = entryTextList(p, promptKeywordsKey(p));
        if (keywords.empty())
            add(LintSeverity::Warning, "kb-no-keywords", LintPlace::KbPrompt, id, {}, "keywords",
                "问题没有关键词，永远不会被触发");
        // Collected once and reported in two parts, keywords and switch target, with the voice
        // file findings between them.
        std::vector<ScriptReference> refs;
        promptReferences(id, p, &refs);
        checkReferences(refs, "keywords");
        if (inClass.count(id) == 0)
            add(LintSeverity::Warning, "kb-prompt-unused", LintPlace::KbPrompt, id, {}, {},
                "问题不属于任何分类，不会被使用");
        checkVoiceFiles(LintPlace::KbPrompt, id, "playbacks", entryTextList(p, "playbacks"));
        checkReferences(refs, "switchflow");
        const std::string rep = entryText(p, "repetition");
        long long x = 0;
        if (!rep.empty() && (!parseInteger(rep, &x) || x < 0))
            add(LintSeverity::Warning, "count-form", LintPlace::KbPrompt, id, {}, "repetition",
                "取值" + inQuotes(rep) + "应为非负整数");
    }
}

// Checks the shape of the synonym groups. Whether a condition names an existing group is decided
// in checkReferences.
void Checker::checkSynonyms()
{
    const JsonValue *v = jo_get_value(m_root, "synonym");
    // A document without synonyms is fine; only a value of the wrong type is reported.
    if (v == nullptr)
        return;
    const JsonObject *syn = jv_object(v);
    if (syn == nullptr) {
        add(LintSeverity::Warning, "synonym-not-object", LintPlace::Global, "synonym", {}, {},
            "synonym不是JSON对象，所有W.引用都会失效");
        return;
    }
    for (uint32_t i = 0; i < jo_count(syn) && !stopped(); ++i) {
        const std::string name = jo_name_at(syn, i);
        const JsonArray *words = jv_array(jo_value_at(syn, i));
        if (words == nullptr) {
            add(LintSeverity::Warning, "synonym-form", LintPlace::Synonym, name, {}, {},
                "同义词组不是字符串数组");
            continue;
        }
        if (ja_count(words) == 0)
            add(LintSeverity::Warning, "synonym-empty", LintPlace::Synonym, name, {}, {},
                "同义词组没有词，引用它的条件不会匹配");
        // Words are compared as exact text and within one group; the same word in two groups is
        // not reported. Empty words never enter the set, so each one is reported as empty.
        std::set<std::string> seen;
        for (uint32_t j = 0; j < ja_count(words); ++j) {
            const char *w = ja_get_string(words, j);
            if (w == nullptr || *w == '\0')
                add(LintSeverity::Warning, "synonym-word-empty", LintPlace::Synonym, name, {}, {},
                    "同义词组中有空词");
            else if (!seen.insert(w).second)
                add(LintSeverity::Warning, "synonym-word-duplicate", LintPlace::Synonym, name, {},
                    {}, "词" + inQuotes(w) + "重复");
        }
    }
}

// Checks the document-wide settings. Unset values are accepted nearly throughout, and findings use
// the key itself as their place.
void Checker::checkGlobalSettings()
{
    auto warn = [&](const char *check, const char *key, const std::string &msg) {
        add(LintSeverity::Warning, check, LintPlace::Global, key, {}, {}, msg);
    };
    long long x = 0;
    for (const char *key : {"global.vad_mode", "global.record_mode"}) {
        const std::string v = entryText(m_root, key);
        if (!v.empty() && v != "0" && v != "1" && v != "2")
            warn("global-form", key, "取值" + inQuotes(v) + "应为0、1或2");
    }
    const std::string interrupt = entryText(m_root, "global.interrupt");
    // The same rule as for the interrupt field of a play node: after removing 16, 32, 64, 128 and
    // 256, the rest has to be 0 to 3.
    if (!interrupt.empty()
        && (!parseInteger(interrupt, &x) || x < 0 || ((x & ~(16LL | 32 | 64 | 128 | 256)) > 3)))
        warn("global-form", "global.interrupt",
             "打断取值" + inQuotes(interrupt) + "应为0到3，可加上16、32、64、128、256");
    const std::string filter = entryText(m_root, "global.vad_filter");
    if (!filter.empty()) {
        char *end = nullptr;
        const double d = std::strtod(filter.c_str(), &end);
        if (end == filter.c_str() || *end != '\0' || d < 0 || d > 1)
            warn("global-form", "global.vad_filter",
                 "滤噪取值" + inQuotes(filter) + "应为0到1之间的数");
    }
    const struct
    {
        // Upper limits in milliseconds, inclusive: for the first key 5000 passes and 5001 is
        // reported.
        const char *key;
        long long max;
    } times[] = {{"global.vad_min_active_time_ms", 5000},
                 {"global.vad_max_end_silence_time_ms", 10000},
                 {"global.wait_speech_timeout_ms", 60000},
                 {"global.max_speech_time_ms", 100000}};
    for (const auto &t : times) {
        const std::string v = entryText(m_root, t.key);
        if (!v.empty() && (!parseInteger(v, &x) || x < 0 || x > t.max))
            warn("global-form", t.key,
                 "取值" + inQuotes(v) + "应为0到" + std::to_string(t.max) + "的整数（毫秒）");
    }
    const std::string format = entryText(m_root, "global.record_format");
    if (!format.empty() && format != "wav" && format != "mp3")
        warn("global-form", "global.record_format", "录音格式" + inQuotes(format) + "应为wav或mp3");
    for (const char *key : {"global.ttsurl", "global.nlpurl", "intentionrule.notify_http"}) {
        const std::string v = entryText(m_root, key);
        // Either scheme is accepted, in lower case only. compare() stops at the end of a shorter
        // text, so a value such as "ftp" simply differs.
        if (!v.empty() && v.compare(0, 7, "http://") != 0 && v.compare(0, 8, "https://") != 0)
            warn("global-url", key, "地址" + inQuotes(v) + "应以http://开头");
    }
    const std::string voicedir = entryText(m_root, "global.voicedir");
    // The list is longer than the caller's only when run() appended the document's directory, and
    // then back() is that directory. Otherwise there was no base folder and the path is not
    // tested.
    if (!voicedir.empty() && m_voiceDirs.size() > m_options.voiceFolders.size()) {
        std::error_code ec;
        if (!fs::is_directory(m_voiceDirs.back(), ec))
            warn("voicedir-missing", "global.voicedir",
                 "录音路径" + inQuotes(voicedir) + "不是已有的目录");
    }
    const std::vector<std::string> voices = entryTextList(m_root, "global.voicelist");
    const std::string def = entryText(m_root, "global.defaultvoice");
    // With no voice list there is nothing to compare the default with, so it is accepted.
    if (!def.empty() && !voices.empty()
        && std::find(voices.begin(), voices.end(), def) == voices.end())
        warn("defaultvoice-unlisted", "global.defaultvoice",
             "默认发音人" + inQuotes(def) + "不在发音人列表中");

    const JsonValue *classify = jo_get_value(m_root, "classify");
    const JsonArray *cats = jv_array(classify);
    const std::string cond = entryText(m_root, "intentionrule.notify_condition");
    // A value out of range gets only the form warning; the need for categories applies to "2"
    // alone.
    if (!cond.empty() && (!parseInteger(cond, &x) || x < 0 || x > 2))
        warn("global-form", "intentionrule.notify_condition",
             "通知规则取值" + inQuotes(cond) + "应为0、1或2");
    else if (cond == "2" && ja_count(cats) == 0)
        warn("classify-empty", "intentionrule.notify_condition",
             "通知规则使用分类规则实时计算意向，但没有意向分类");
    for (uint32_t i = 0; i < ja_count(cats); ++i) {
        const JsonArray *rules = jo_get_array(ja_get_object(cats, i), "rule");
        for (uint32_t j = 0; j < ja_count(rules); ++j) {
            const JsonObject *r = ja_get_object(rules, j);
            const std::string var = entryText(r, "variable");
            const std::string cmp = entryText(r, "compare");
            // Positions are shown counting from 1, so i = 0 and j = 1 read as the second rule of
            // the first category.
            const std::string where =
                "第" + std::to_string(i + 1) + "个分类的第" + std::to_string(j + 1) + "条规则";
            // An absent variable or comparison is reported too, because the empty text is in
            // neither table.
            if (std::find_if(std::begin(kClassifyVariables), std::end(kClassifyVariables),
                             [&](const char *v) { return var == v; })
                == std::end(kClassifyVariables))
                warn("classify-form", "classify", where + "的变量" + inQuotes(var) + "未知");
            if (std::find_if(std::begin(kClassifyCompares), std::end(kClassifyCompares),
                             [&](const char *v) { return cmp == v; })
                == std::end(kClassifyCompares))
                warn("classify-form", "classify", where + "的比较符" + inQuotes(cmp) + "未知");
        }
    }
}

// Fixed names for the "place" value in the JSON output, separate from the readable text of
// lintPlaceText. A new LintPlace needs a case in both.
const char *placeName(LintPlace p)
{
    switch (p) {
    case LintPlace::Document:
        return "document";
    case LintPlace::Node:
        return "node";
    case LintPlace::Link:
        return "link";
    case LintPlace::KbClass:
        return "kbclass";
    case LintPlace::KbPrompt:
        return "prompt";
    case LintPlace::Synonym:
        return "synonym";
    case LintPlace::Global:
        return "global";
    }
    // Reached only for a value outside the enumeration.
    return "document";
}

} // namespace

// Returns every finding. It does not tell whether the run was stopped early; lintDocumentSummary
// does.
std::vector<LintFinding> lintDocument(const JsonObject *root, const LintOptions &options)
{
    return Checker(root, options).run();
}

// Same check with at most keep findings stored, while the error and warning totals cover all that
// were found. With a limit of 2, a document with 3 errors and 4 warnings yields 2 findings and the
// totals 3 and 4.
LintSummary lintDocumentSummary(const JsonObject *root, const LintOptions &options, size_t keep)
{
    Checker checker(root, options, keep);
    LintSummary summary;
    summary.findings = checker.run();
    summary.errors = checker.errors();
    summary.warnings = checker.warnings();
    // Polls the flag once more, so a stop raised just after the last stage is also reported as
    // stopped.
    summary.stopped = checker.stopped();
    return summary;
}

// Sees only the list it is given. For a list cut short by a limit, the error total of the summary
// is the reliable answer, as the stored findings are the first ones and not the gravest.
bool lintHasErrors(const std::vector<LintFinding> &findings)
{
    return std::any_of(findings.begin(), findings.end(),
                       [](const LintFinding &f) { return f.severity == LintSeverity::Error; });
}

const char *lintSeverityName(LintSeverity severity)
{
    return severity == LintSeverity::Error ? "error" : "warning";
}

// The readable place of a finding. It is empty for the document as a whole, which lets
// lintFindingLine leave that part out.
std::string lintPlaceText(const LintFinding &f)
{
    switch (f.place) {
    case LintPlace::Document:
        return {};
    case LintPlace::Node:
        return f.id;
    case LintPlace::Link:
        return f.id + " -> " + f.target;
    case LintPlace::KbClass:
        return "知识库分类 " + f.id;
    case LintPlace::KbPrompt:
        return "知识库问题 " + f.id;
    case LintPlace::Synonym:
        return "同义词组 " + f.id;
    case LintPlace::Global:
        return f.id;
    }
    return {};
}

// Joins severity, place, field and message with colons and skips empty parts, for example "error:
// F3 -> F4: condition.text: " followed by the message.
std::string lintFindingLine(const LintFinding &f)
{
    std::string line = lintSeverityName(f.severity);
    line += ": ";
    const std::string place = lintPlaceText(f);
    if (!place.empty())
        line += place + ": ";
    if (!f.field.empty())
        line += f.field + ": ";
    line += f.message;
    // The finished line goes through lineText as a whole, because ids and messages carry text
    // taken from the document.
    return lineText(line);
}

std::string lintFindingsJson(const std::vector<LintFinding> &findings)
{
    // arrValue owns the tree and arr is a view into it, so only arrValue is freed in the end.
    JsonValue *arrValue = jv_init_array();
    JsonArray *arr = jv_array(arrValue);
    for (const LintFinding &f : findings) {
        JsonValue *v = jv_init_object();
        JsonObject *o = jv_object(v);
        jo_set_string(o, "severity", lintSeverityName(f.severity));
        jo_set_string(o, "check", f.check.c_str());
        jo_set_string(o, "place", placeName(f.place));
        jo_set_string(o, "id", f.id.c_str());
        jo_set_string(o, "target", f.target.c_str());
        jo_set_string(o, "field", f.field.c_str());
        jo_set_string(o, "message", f.message.c_str());
        // A successful append hands the object over to the array. After a failure it still belongs
        // to this loop and has to be freed here, and that finding is missing from the output.
        if (ja_append_value(arr, v) != 0)
            jv_free(v);
    }
    // The text is made before the tree is freed and has its own release function.
    char *text = jv_serialize(arrValue);
    jv_free(arrValue);
    // Copied before the buffer is released. If serialising gave nothing, the result is still a
    // valid empty array.
    std::string out = text ? text : "[]";
    jv_free_text(text);
    return out;
}
