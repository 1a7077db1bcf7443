#pragma once
// Saved conversations as regression tests. A case file lies beside its script as
// "<script>.cases.json" and is never part of what is uploaded:
//
//   {"cases": [{"name": "拒绝续订", "inputs": ["complete:DONE()", "F不需要"],
//               "path": ["Start", "F1", "F2", "F4"]},
//              {"name": "从询问开始", "start": "F2", "inputs": ["F好的"], "path": ["F2", "F3"]}]}
//
// "inputs" are the simulator's input lines, "path" the nodes entered in order (what
// `simulate --path` prints), "start" (optional) the node the run begins at instead of Start.
// Members this version does not know are kept when the file is written again.

#include <string>
#include <vector>

struct JsonObject;
struct JsonValue;

struct ScriptCase
{
    std::string name;
    std::string start; // empty: the start node
    std::vector<std::string> inputs;
    std::vector<std::string> path;
};

class CaseFile
{
public:
    CaseFile();
    ~CaseFile();
    CaseFile(const CaseFile &) = delete;
    CaseFile &operator=(const CaseFile &) = delete;

    // Reads the file's text; false with the reason (Chinese, with the case's number where one
    // case is at fault) in *error, and then the file holds no cases.
    bool read(const std::string &text, std::string *error);
    const std::vector<ScriptCase> &cases() const { return m_cases; }
    // Whether a case of that name exists.
    bool has(const std::string &name) const;
    // Appends c; false (and nothing added) when its name is empty or taken.
    bool add(const ScriptCase &c);
    // The file as the project writes JSON: indented, UTF-8, ending in a line break.
    std::string text() const;

private:
    JsonValue *m_doc = nullptr; // owned; the cases array holds the members read
    std::vector<ScriptCase> m_cases;
};

// The case file that belongs to the script at scriptPath.
std::string caseFilePathFor(const std::string &scriptPath);

// One case run against a script.
struct CaseRun
{
    bool passed = false;
    std::vector<std::string> path; // the nodes entered
    // Where the path first parts from the expected one (an index into both), -1 when passed.
    int step = -1;
    std::string expected; // the node the case expects there; empty when its path ended
    std::string got;      // the node entered there; empty when the run's path ended
    // The simulator's lines for what led there: the branches of the node before it and why
    // each matched or not, or how the call ended.
    std::vector<std::string> reason;
    // One line that says what failed (Chinese); empty when passed.
    std::string message;
};

// Runs c on the document root (the simulator reads the tree as it is).
CaseRun runCase(const JsonObject *root, const ScriptCase &c);

struct FlowLink
{
    std::string source;
    std::string target;
    bool operator==(const FlowLink &o) const { return source == o.source && target == o.target; }
};

struct LinkCoverage
{
    std::vector<FlowLink> links;   // every link to an existing node, in the flow's order
    std::vector<FlowLink> untaken; // those no run goes along
    size_t covered() const { return links.size() - untaken.size(); }
};

// Which links of the flow the runs' paths go along (a step from a node to the next one entered).
LinkCoverage linkCoverage(const JsonObject *root, const std::vector<CaseRun> &runs);

// The runs as JUnit XML: one testsuite named suite, a testcase per case, a failure element with
// the run's message and reason for each failed one.
std::string casesJUnitXml(const std::string &suite, const std::vector<ScriptCase> &cases,
                          const std::vector<CaseRun> &runs);
