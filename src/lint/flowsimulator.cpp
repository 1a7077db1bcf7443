/*
 * Runs a call script step by step and records what happens as events, which describeSimulation
 * turns into lines. enter() moves the call along until a node waits for input or the call ends;
 * input() then offers one input to that node's noise rules, branches, global flows and knowledge
 * base, and the first that answers decides the next step. m_current names the waiting node and is
 * empty after the end, while m_returnTo stacks the nodes left for a global flow. The events pile
 * up in m_events until take() fetches them.
 */
#include "lint/flowsimulator.h"

#include "lint/scriptrules.h"
#include "model/argumentfields.h"
#include "model/entrytext.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <cstring>

namespace {

std::string joinedList(const std::vector<std::string> &items)
{
    std::string out;
    for (const std::string &s : items)
        out += (out.empty() ? "" : "|") + s;
    return out;
}

std::vector<std::string> argumentsOf(const JsonObject *node, int max)
{
    // The argument may be null, and strlen must not be given a null pointer, hence the length of 0
    // in that case.
    const char *arg = jo_get_string(node, "argument");
    return splitArgumentFields(arg, arg ? std::strlen(arg) : 0, max);
}

NodeKind kindOf(const JsonObject *node)
{
    return nodeKindOf(jo_get_string(node, "action"));
}

// Steps through enter() before the call ends on its own, so a loop of nodes that need no input
// (a return node sending the call back to itself) stops.
constexpr int kMaxPassThrough = 1000;

} // namespace

FlowSimulator::FlowSimulator(const JsonObject *root) : m_root(root)
{
    startFromStartNode();
}

FlowSimulator::FlowSimulator(const JsonObject *root, const std::string &start) : m_root(root)
{
    // The start node's own id goes the same way as an empty one, because enter() refuses nodes of
    // the Start kind and would end the call.
    if (start.empty() || start == kStartNodeId) {
        startFromStartNode();
        return;
    }
    enter(start);
}

void FlowSimulator::startFromStartNode()
{
    const JsonObject *start = flowNode(flow(), kStartNodeId);
    if (start == nullptr || kindOf(start) != NodeKind::Start) {
        end("缺少开始节点Start");
        return;
    }
    // No input is matched here: the call takes the first branch in matching order whatever its
    // conditions are. With priorities 2 and 1 it follows the one numbered 1.
    const std::vector<OrderedBranch> branches = orderedBranches(start);
    if (branches.empty()) {
        end("开始节点没有分支");
        return;
    }
    Event e;
    e.kind = Event::Enter;
    e.node = kStartNodeId;
    m_events.push_back(e);
    enter(branches.front().target);
}

const JsonObject *FlowSimulator::flow() const
{
    return flowSection(m_root);
}

const JsonObject *FlowSimulator::synonyms() const
{
    return jo_get_object(m_root, "synonym");
}

std::vector<FlowSimulator::Event> FlowSimulator::take()
{
    std::vector<Event> out;
    // The swap hands over the events without copying them and leaves m_events empty, so no event
    // is reported twice.
    out.swap(m_events);
    return out;
}

void FlowSimulator::end(const std::string &why)
{
    // Nothing sets m_ended back, so an ended simulator stays ended; later inputs only add a Note.
    // A new run needs a new object.
    m_ended = true;
    m_current.clear();
    Event e;
    e.kind = Event::End;
    e.text = why;
    m_events.push_back(e);
}

std::string FlowSimulator::prompts(const JsonObject *node) const
{
    // The text version is read only when there is no entry in "playbacks"; the two lists are never
    // mixed. Knowledge-base prompts are read through here as well as nodes.
    std::vector<std::string> all = entryTextList(node, "playbacks");
    if (all.empty())
        all = entryTextList(node, "playbacks_text");
    return joinedList(all);
}

void FlowSimulator::enter(const std::string &first)
{
    std::string id = first;
    // Each pass handles one node, and only a return node goes round again. Two return nodes that
    // name each other would otherwise circle forever; here they stop after 1000 passes and the
    // call ends with the message below the loop.
    for (int steps = 0; steps < kMaxPassThrough; ++steps) {
        const JsonObject *node = flowNode(flow(), id.c_str());
        if (node == nullptr) {
            end("节点" + id + "不存在");
            return;
        }
        // Recorded before the kind is looked at, so nodes that are only passed through, or that
        // end the call, also appear in the run.
        Event e;
        e.kind = Event::Enter;
        e.node = id;
        e.text = prompts(node);
        m_events.push_back(e);
        const NodeKind kind = kindOf(node);
        switch (kind) {
        // These kinds wait for input: the call rests here until input() is called. m_current is
        // set nowhere else but in end(), which clears it.
        case NodeKind::Play:
        case NodeKind::Acd:
        case NodeKind::Global:
            m_current = id;
            return;
        case NodeKind::Hangup: {
            const std::vector<std::string> f = argumentsOf(node, 1);
            end(f.empty() || f[0].empty() ? std::string("挂机") : "挂机：" + f[0]);
            return;
        }
        case NodeKind::Transfer: {
            const std::vector<std::string> f = argumentsOf(node, 3);
            end("转移到" + (f.empty() ? std::string() : f[0]));
            return;
        }
        case NodeKind::Return: {
            const std::vector<std::string> f = argumentsOf(node, 1);
            const std::string value = f.empty() ? std::string() : f[0];
            Event leave;
            leave.kind = Event::Leave;
            leave.node = id;
            std::string next;
            // An empty value, "top" and the three prefixed forms go back to a remembered node; any
            // other value is taken as a node id. compare() with a length copes with values shorter
            // than the prefix, so no length test is needed.
            if (value.empty() || value == "top" || value.compare(0, 5, "text:") == 0
                || value.compare(0, 5, "dtmf:") == 0 || value.compare(0, 9, "complete:") == 0) {
                if (m_returnTo.empty()) {
                    end("返回节点没有可返回的流程");
                    return;
                }
                // With A and then B remembered, "top" goes back to A and forgets both, while the
                // other forms go back to B and leave A for a later return. The name is copied
                // before the stack changes, since front() and back() refer into it.
                if (value == "top") {
                    next = m_returnTo.front();
                    m_returnTo.clear();
                } else {
                    next = m_returnTo.back();
                    m_returnTo.pop_back();
                }
                leave.text = "返回到" + next;
            } else {
                // A named destination leaves m_returnTo as it is, so nodes remembered earlier can
                // still be returned to.
                next = value;
                if (flowNode(flow(), next.c_str()) == nullptr) {
                    end("返回的流程" + next + "不存在，挂机");
                    return;
                }
                leave.text = "返回到指定流程" + next;
            }
            // Pushed only once a destination is known; a return that fails ends the call with an
            // End event and no Leave.
            m_events.push_back(leave);
            id = next;
            continue;
        }
        case NodeKind::Start:
        case NodeKind::Unknown:
            end("节点" + id + "的类型不能执行");
            return;
        }
    }
    end("经过太多不等待输入的节点，可能有死循环");
}

bool FlowSimulator::outOfTime(const MatchBudget &budget)
{
    // Adds a Note at each call made with a spent budget. Callers therefore stop handling the input
    // as soon as this returns true, which keeps it to one Note per input.
    if (!budget.spent())
        return false;
    Event e;
    e.kind = Event::Note;
    e.text = "正则表达式匹配用时超过" + std::to_string(budget.limit().count())
             + "毫秒，其余条件未比较，留在本节点";
    m_events.push_back(e);
    return true;
}

bool FlowSimulator::tryGlobalFlows(const JsonObject *node, const SimInput &in,
                                   const MatchBudget &budget)
{
    std::vector<std::string> globals;
    for (const std::string &g : entryTextList(node, "globalflow")) {
        // "all" drops the names gathered before it and ignores those after it, taking the Global
        // nodes in document order. Without "all", the flows are tried in the order the node lists
        // them.
        if (g == "all") {
            globals.clear();
            for (uint32_t i = 0; i < jo_count(flow()); ++i) {
                const JsonObject *n = jv_object(jo_value_at(flow(), i));
                if (kindOf(n) == NodeKind::Global && jo_name_at(flow(), i) != m_current)
                    globals.push_back(jo_name_at(flow(), i));
            }
            break;
        }
        globals.push_back(g);
    }
    for (const std::string &g : globals) {
        const JsonObject *gn = flowNode(flow(), g.c_str());
        // A listed name may be missing from the flow or belong to another kind of node; it is
        // passed over without an event.
        if (gn == nullptr || kindOf(gn) != NodeKind::Global)
            continue;
        BranchMatch m = matchBranches(flow(), synonyms(), gn, NodeKind::Global, in, &budget);
        Event e;
        e.kind = Event::Global;
        e.node = g;
        // Everything needed later is read out before m is moved into the event, after which its
        // branches must not be used.
        const bool hit = m.chosen >= 0;
        const bool spent = m.outOfTime;
        const std::string target = hit ? m.branches[size_t(m.chosen)].target : std::string();
        e.match = std::move(m);
        // Recorded for each global flow tried, whether or not a branch matched, so the verdicts
        // show why a flow did not answer.
        m_events.push_back(std::move(e));
        // True means the input is dealt with. Returning false here would let input() go on to the
        // knowledge base with no time left.
        if (spent && outOfTime(budget))
            return true;
        if (hit) {
            // The waiting node must be remembered before enter() runs, because enter() replaces
            // m_current. The call goes straight to the branch's target; the global node itself
            // gets no Enter event.
            m_returnTo.push_back(m_current);
            enter(target);
            return true;
        }
    }
    return false;
}

bool FlowSimulator::tryKnowledgeBase(const JsonObject *node, const SimInput &in,
                                     const MatchBudget &budget)
{
    // Keys and completion reasons are never looked up in the knowledge base.
    if (in.kind != SimInputKind::Text)
        return false;
    const std::string cls = entryText(node, "kb");
    const JsonObject *klass = jo_get_object(jo_get_object(m_root, "kb"), cls.c_str());
    const JsonObject *pool = jo_get_object(m_root, "prompt");
    for (const std::string &pid : entryTextList(klass, "prompts")) {
        const JsonObject *p = jo_get_object(pool, pid.c_str());
        // Cleaning is decided per prompt, so one input may be tried with its prefix against one
        // prompt and without it against the next. Both "1" and "true" switch it on here, unlike
        // for branches, where only "1" does.
        const bool clean =
            entryText(p, "cleaninput") == "1" || entryText(p, "cleaninput") == "true";
        const std::string subject = clean && !in.value.empty() && std::strchr("FESP", in.value[0])
                                        ? in.value.substr(1)
                                        : in.value;
        // The first keyword that matches wins, in the order of the class's prompts and then of
        // each prompt's keywords. An empty keyword is skipped, since an empty pattern would match
        // any text.
        for (const std::string &k : entryTextList(p, promptKeywordsKey(p))) {
            const MatchResult r =
                k.empty() ? MatchResult::NoMatch : textEntryMatch(synonyms(), k, subject, &budget);
            if (r == MatchResult::NotEvaluated)
                return outOfTime(budget);
            if (r == MatchResult::Match) {
                Event e;
                e.kind = Event::Kb;
                e.node = pid;
                e.text = "关键词\"" + k + "\"命中，播放" + prompts(p);
                m_events.push_back(e);
                // Without a switchflow that names an existing node the prompt is answered and the
                // call stays where it is; either way the input is used up. A switch does not add
                // to m_returnTo, so the node left here is not one a return node can go back to.
                const std::string sw = entryText(p, "switchflow");
                if (!sw.empty() && flowNode(flow(), sw.c_str()) != nullptr)
                    enter(sw);
                return true;
            }
        }
    }
    return false;
}

void FlowSimulator::input(const SimInput &in, std::chrono::milliseconds budgetLimit)
{
    // One budget is created per input and passed to each match below, so noise rules, branches,
    // global flows and the knowledge base together keep within one limit.
    const MatchBudget budget(budgetLimit);
    if (m_ended) {
        Event e;
        e.kind = Event::Note;
        e.text = "通话已结束，忽略输入";
        m_events.push_back(e);
        return;
    }
    // Looked up again by name for each input, because an edit since the last one may have removed
    // the node. The message is put together before end() clears m_current.
    const JsonObject *node = flowNode(flow(), m_current.c_str());
    if (node == nullptr) {
        end("节点" + m_current + "已不存在");
        return;
    }
    const NodeKind kind = kindOf(node);
    // Noise rules come before everything else, and a hit drops the input without a Match event.
    // The prefix is removed here whatever the branches' "cleaninput" says, so a rule anchored with
    // ^ sees the first recognised character.
    if (kind == NodeKind::Play && in.kind == SimInputKind::Text) {
        const std::string text =
            !in.value.empty() && std::strchr("FESP", in.value[0]) ? in.value.substr(1) : in.value;
        for (const std::string &rule : entryTextList(node, "noiserule")) {
            const MatchResult r = textEntryMatch(synonyms(), rule, text, &budget);
            if (r == MatchResult::NotEvaluated && outOfTime(budget))
                return;
            if (r == MatchResult::Match) {
                Event e;
                e.kind = Event::Note;
                e.text = "识别结果被噪音规则\"" + rule + "\"过滤，不做匹配";
                m_events.push_back(e);
                return;
            }
        }
    }
    // Decides whether the knowledge base is asked before the branches or after the global flows.
    // It is asked at most once per input: if it was first and had no answer, the later step is
    // skipped.
    const bool kbFirst = kind == NodeKind::Play && entryText(node, "kb_priority") == "1";
    if (kbFirst && tryKnowledgeBase(node, in, budget))
        return;
    BranchMatch m = matchBranches(flow(), synonyms(), node, kind, in, &budget);
    const bool spent = m.outOfTime;
    Event e;
    e.kind = Event::Match;
    e.node = m_current;
    // hit, target and byAny are copied out before m is moved into the event; m.branches must not
    // be read after that.
    const bool hit = m.chosen >= 0;
    const std::string target = hit ? m.branches[size_t(m.chosen)].target : std::string();
    const bool byAny = hit && m.branches[size_t(m.chosen)].byAny;
    e.match = std::move(m);
    m_events.push_back(std::move(e));
    // The Match event is already recorded, so the Note follows the verdicts. When the time is up
    // no branch was chosen, and the call stays at this node.
    if (spent && outOfTime(budget))
        return;
    if (byAny && kind == NodeKind::Play) {
        // The server plays these prompts first and takes ANY only once their limit is used up;
        // the run has no clock and no counts, so it says so and takes the branch.
        const bool timeout =
            in.kind == SimInputKind::Complete && in.value.compare(0, 7, "TIMEOUT") == 0;
        // Keys and text starting with F count as an unmatched input. Text with E, S or P gets no
        // such note, nor does a completion reason other than TIMEOUT.
        const bool unmatched =
            in.kind == SimInputKind::Keys
            || (in.kind == SimInputKind::Text && !in.value.empty() && in.value[0] == 'F');
        std::string note;
        if (timeout && !entryTextList(node, "timeoutplaybacks").empty())
            note = "配置了无输入放音：服务器先播放无输入放音，超过无输入限制后才执行ANY分支";
        else if (unmatched && !entryTextList(node, "mismatchplaybacks").empty())
            note = "配置了未匹配放音：服务器先播放未匹配放音，超过未匹配限制后才执行ANY分支";
        if (!note.empty()) {
            Event n;
            n.kind = Event::Note;
            n.text = note;
            m_events.push_back(n);
        }
    }
    if (hit) {
        enter(target);
        return;
    }
    // Completion reasons do not reach the global flows, so a TIMEOUT() without a branch goes on to
    // the NoMatch event below.
    if (kind == NodeKind::Play && in.kind != SimInputKind::Complete
        && tryGlobalFlows(node, in, budget))
        return;
    if (kind == NodeKind::Play && !kbFirst && tryKnowledgeBase(node, in, budget))
        return;
    // Reached when nothing answered. m_current is untouched, so the next input meets the same
    // node.
    Event none;
    none.kind = Event::NoMatch;
    // Only the start of the reason is compared, so whatever stands in the brackets after TIMEOUT
    // makes no difference.
    const bool timeout =
        in.kind == SimInputKind::Complete && in.value.compare(0, 7, "TIMEOUT") == 0;
    if (timeout && !entryTextList(node, "timeoutplaybacks").empty())
        none.text =
            "没有分支匹配，播放无输入放音" + joinedList(entryTextList(node, "timeoutplaybacks"));
    else if (!timeout && !entryTextList(node, "mismatchplaybacks").empty())
        none.text =
            "没有分支匹配，播放未匹配放音" + joinedList(entryTextList(node, "mismatchplaybacks"));
    else
        none.text = "没有分支匹配，留在本节点";
    m_events.push_back(none);
}

std::vector<std::string> describeSimulation(const JsonObject *flow,
                                            const std::vector<FlowSimulator::Event> &events)
{
    std::vector<std::string> out;
    for (const FlowSimulator::Event &e : events) {
        switch (e.kind) {
        case FlowSimulator::Event::Enter: {
            // The kind is looked up now, not when the event was recorded: if the node was edited
            // in between, its present kind is shown.
            std::string line = "进入 " + e.node + "（"
                               + nodeKindLabel(kindOf(flowNode(flow, e.node.c_str()))) + "）";
            if (!e.text.empty())
                line += "：" + e.text;
            out.push_back(line);
            break;
        }
        case FlowSimulator::Event::Match:
        case FlowSimulator::Event::Global:
            if (e.kind == FlowSimulator::Event::Global)
                out.push_back("  全局流程 " + e.node + "：");
            if (e.match.branches.empty())
                out.push_back("  " + e.node + " 没有分支");
            // One line per verdict, for example "  * A -> B [1]：" and the reason for a branch
            // taken with priority 1. The brackets are left out when the link has no priority text.
            for (const BranchVerdict &v : e.match.branches) {
                std::string line =
                    std::string("  ") + (v.matched ? "*" : " ") + " " + e.node + " -> " + v.target;
                if (!v.priority.empty())
                    line += " [" + v.priority + "]";
                out.push_back(line + "：" + v.reason);
            }
            break;
        case FlowSimulator::Event::Kb:
            out.push_back("  知识库 " + e.node + "：" + e.text);
            break;
        case FlowSimulator::Event::NoMatch:
        case FlowSimulator::Event::Note:
            out.push_back("  " + e.text);
            break;
        case FlowSimulator::Event::Leave:
            out.push_back("  " + e.node + "：" + e.text);
            break;
        case FlowSimulator::Event::End:
            out.push_back("结束：" + e.text);
            break;
        }
    }
    return out;
}

std::string describeSimInput(const SimInput &input)
{
    return "输入 " + input.value + "（" + simInputKindLabel(input.kind) + "）";
}
