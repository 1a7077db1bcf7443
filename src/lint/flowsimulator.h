#pragma once
// An offline run of a call script: starts at the start node, stops at each node that waits for
// input, takes one input at a time as the voice server would hand it over, and moves along the
// branch the matching rules choose. When no branch of the node matches, the global flows the
// node links are tried (entering one remembers the node, to which a return node goes back), then
// the node's knowledge-base class. Hang-up and transfer end the call.
//
// Reads the document only, at each step, so edits between two inputs count from the next one.
// The document root must outlive the simulator.

#include "lint/branchmatch.h"

#include <string>
#include <vector>

struct JsonObject;

class FlowSimulator
{
public:
    // One thing that happened, in order.
    struct Event
    {
        enum Kind {
            Enter,   // node: the node now current; text: its prompts joined with "|"
            Match,   // node: whose branches were matched; match: the verdicts
            Global,  // node: the global flow whose branch was taken
            Kb,      // node: the prompt id; text: its answer
            NoMatch, // text: what the server does instead
            Leave,   // node: the return node; text: where it goes back to
            End,     // text: why the call ends
            Note,    // text: a remark (an input after the end, a broken reference)
        };
        Kind kind = Note;
        std::string node;
        std::string text;
        BranchMatch match;
    };

    // Starts at the start node and runs to the first node that waits for input.
    explicit FlowSimulator(const JsonObject *root);
    // Starts at the node start instead (as if the call had just reached it); an empty start is
    // the start node. A start that names no node ends the call at once.
    FlowSimulator(const JsonObject *root, const std::string &start);

    // The node waiting for input; empty once the call has ended.
    const std::string &current() const { return m_current; }
    bool ended() const { return m_ended; }
    // The events since the last call of take(), emptied by it.
    std::vector<Event> take();
    // Hands one input to the current node. The regular expressions matched for it share one
    // budget of budgetLimit; when it runs out the conditions left are not evaluated, a Note
    // says so, and the call stays at the node.
    void input(const SimInput &in, std::chrono::milliseconds budgetLimit = MatchBudget::kDefault);
    // Reads root from now on (the same script, or a copy of it); root must outlive the
    // simulator or the next call.
    void setRoot(const JsonObject *root) { m_root = root; }

private:
    void startFromStartNode();
    void enter(const std::string &id);
    void end(const std::string &why);
    bool tryGlobalFlows(const JsonObject *node, const SimInput &in, const MatchBudget &budget);
    bool tryKnowledgeBase(const JsonObject *node, const SimInput &in, const MatchBudget &budget);
    // Whether the budget ran out; if so, says so once and leaves the call where it is.
    bool outOfTime(const MatchBudget &budget);
    std::string prompts(const JsonObject *node) const;

    // Fetched at each use: the document may be edited between two inputs.
    const JsonObject *flow() const;
    const JsonObject *synonyms() const;

    const JsonObject *m_root = nullptr;
    std::string m_current;
    bool m_ended = false;
    std::vector<std::string> m_returnTo; // nodes where global flows were entered
    std::vector<Event> m_events;
};

// The events as the lines a designer reads, in Chinese: the node entered and its prompts, every
// branch in matching order with why it did or did not match ("*" before the one taken), the
// global flow or knowledge-base prompt that answered, and how the call ends. flow (the document's
// "flow" object) gives the node types; it may be null.
std::vector<std::string> describeSimulation(const JsonObject *flow,
                                            const std::vector<FlowSimulator::Event> &events);
// The line that echoes an input: "输入 F好的（文本）".
std::string describeSimInput(const SimInput &input);
