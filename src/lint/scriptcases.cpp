/*
 * Keeps saved conversations as a JSON tree beside a list of parsed cases, replays them in the flow
 * simulator and reports the results. CaseFile reads and extends both forms together, and writes
 * from the tree, so members it does not parse survive. runCase feeds a case's inputs to the
 * simulator, gathers the nodes entered and compares them with the expected path. Its CaseRun
 * results then feed linkCoverage, which looks only at the paths, and casesJUnitXml, which looks at
 * verdicts and messages.
 */
#include "lint/scriptcases.h"

#include "lint/branchmatch.h"
#include "lint/flowsimulator.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <algorithm>
#include <set>
#include <utility>

namespace {

// The strings of the array member name of entry into *out; false when the member is there and
// is not an array of strings.
bool stringList(const JsonObject *entry, const char *name, std::vector<std::string> *out)
{
    // An absent member counts as success and leaves *out alone, which makes "inputs" optional. On
    // false, *out may already hold the strings before the bad item: ["a", 1] leaves "a".
    const JsonValue *v = jo_get_value(entry, name);
    if (v == nullptr)
        return true;
    const JsonArray *items = jv_array(v);
    if (items == nullptr)
        return false;
    for (uint32_t i = 0; i < ja_count(items); ++i) {
        const char *s = ja_get_string(items, i);
        if (s == nullptr)
            return false;
        out->emplace_back(s);
    }
    return true;
}

JsonValue *stringArray(const std::vector<std::string> &items)
{
    JsonValue *v = jv_init_array();
    for (const std::string &s : items)
        ja_append_string(jv_array(v), s.c_str());
    return v;
}

std::string numbered(size_t i)
{
    return "第" + std::to_string(i + 1) + "个用例";
}

} // namespace

CaseFile::CaseFile() : m_doc(jv_init_object())
{
    // The empty array lets add and text work on a new file without a read before them, since add
    // refuses a document that has no "cases".
    jo_set_value(jv_object(m_doc), "cases", jv_init_array());
}

CaseFile::~CaseFile()
{
    jv_free(m_doc);
}

bool CaseFile::read(const std::string &text, std::string *error)
{
    m_cases.clear();
    uint64_t at = 0;
    JsonValue *doc = jv_parse_n_at(text.data(), text.size(), &at);
    // Every failure after the parse leaves through here, so the new tree is freed once; on success
    // it passes to m_doc instead.
    auto fail = [&](const std::string &why) {
        jv_free(doc);
        if (error)
            *error = why;
        return false;
    };
    if (doc == nullptr)
        return fail("用例文件不是有效的JSON（第" + std::to_string(at) + "字节附近）");
    const JsonObject *root = jv_object(doc);
    if (root == nullptr)
        return fail("用例文件应为JSON对象");
    const JsonArray *cases = jo_get_array(root, "cases");
    if (cases == nullptr)
        return fail("用例文件缺少数组\"cases\"");
    std::vector<ScriptCase> read;
    std::set<std::string> names;
    for (uint32_t i = 0; i < ja_count(cases); ++i) {
        const JsonObject *entry = ja_get_object(cases, i);
        if (entry == nullptr)
            return fail(numbered(i) + "不是对象");
        ScriptCase c;
        const char *name = jo_get_string(entry, "name");
        if (name == nullptr || *name == '\0')
            return fail(numbered(i) + "缺少名称\"name\"");
        c.name = name;
        // Names must be unique because has and add tell cases apart by name alone. Of two cases
        // named "a", the second is the one reported.
        if (!names.insert(c.name).second)
            return fail(numbered(i) + "的名称\"" + c.name + "\"重复");
        if (jo_has(entry, "start")) {
            const char *start = jo_get_string(entry, "start");
            if (start == nullptr)
                return fail(numbered(i) + "（" + c.name + "）的\"start\"应为字符串");
            c.start = start;
        }
        if (!stringList(entry, "inputs", &c.inputs))
            return fail(numbered(i) + "（" + c.name + "）的\"inputs\"应为字符串数组");
        // Unlike "inputs", "path" must be present, since it is what the run is compared with; an
        // empty array is accepted.
        if (!jo_has(entry, "path") || !stringList(entry, "path", &c.path))
            return fail(numbered(i) + "（" + c.name + "）的\"path\"应为字符串数组");
        read.push_back(std::move(c));
    }
    // Reached only when every case was valid. The whole parsed tree is kept, not just the cases,
    // so text writes unknown members back.
    jv_free(m_doc);
    m_doc = doc;
    m_cases = std::move(read);
    return true;
}

bool CaseFile::has(const std::string &name) const
{
    return std::any_of(m_cases.begin(), m_cases.end(),
                       [&](const ScriptCase &c) { return c.name == name; });
}

bool CaseFile::add(const ScriptCase &c)
{
    JsonArray *cases = jo_get_array(jv_object(m_doc), "cases");
    if (c.name.empty() || has(c.name) || cases == nullptr)
        return false;
    JsonValue *entry = jv_init_object();
    JsonObject *o = jv_object(entry);
    jo_set_string(o, "name", c.name.c_str());
    // An empty start means the usual start node, and read treats a missing member the same way, so
    // none is written.
    if (!c.start.empty())
        jo_set_string(o, "start", c.start.c_str());
    jo_set_value(o, "inputs", stringArray(c.inputs));
    jo_set_value(o, "path", stringArray(c.path));
    // A failed append leaves the entry with this function, which must free it. m_cases grows only
    // after the tree has, so the two stay in step.
    if (ja_append_value(cases, entry) != 0) {
        jv_free(entry);
        return false;
    }
    m_cases.push_back(c);
    return true;
}

std::string CaseFile::text() const
{
    size_t len = 0;
    char *t = jv_serialize_pretty_len(m_doc, &len);
    std::string out = t ? std::string(t, len) : std::string();
    jv_free_text(t);
    return out;
}

std::string caseFilePathFor(const std::string &scriptPath)
{
    std::string base = scriptPath;
    const size_t slash = base.find_last_of('/');
    const size_t dot = base.rfind('.');
    // Only a ".json" ending of the last path component is cut: "a/flow.json" gives
    // "a/flow.cases.json", while "a.json/flow" keeps its dot and gives "a.json/flow.cases.json".
    // Another ending stays: "flow.txt" gives "flow.txt.cases.json".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)
        && base.compare(dot, std::string::npos, ".json") == 0)
        base.erase(dot);
    return base + ".cases.json";
}

CaseRun runCase(const JsonObject *root, const ScriptCase &c)
{
    CaseRun run;
    const JsonObject *flow = flowSection(root);
    // The lines that led to each node entered: the events since the one before it.
    std::vector<std::vector<std::string>> ledTo;
    std::vector<FlowSimulator::Event> pending;
    std::vector<std::string> afterLast; // what came after the last node entered
    // Splits the events at each node entered: those before an Enter explain that node, so ledTo[i]
    // belongs to run.path[i] and both grow together. What follows the last Enter stays in pending.
    auto collect = [&](std::vector<FlowSimulator::Event> events) {
        for (FlowSimulator::Event &e : events) {
            if (e.kind == FlowSimulator::Event::Enter) {
                ledTo.push_back(describeSimulation(flow, pending));
                pending.clear();
                run.path.push_back(e.node);
            } else {
                pending.push_back(std::move(e));
            }
        }
    };
    FlowSimulator sim(root, c.start);
    // The events of starting the run come first, so the path already holds the nodes entered
    // before any input.
    collect(sim.take());
    std::string invalid;
    for (const std::string &line : c.inputs) {
        // Inputs left over once the call has ended are ignored; the case is judged by its path
        // alone.
        if (sim.ended())
            break;
        const SimInput in = parseSimInput(line);
        if (in.kind == SimInputKind::Invalid) {
            invalid = line;
            break;
        }
        // Leftovers of the turn before do not explain what this input leads to, so the reason
        // covers the latest turn only.
        pending.clear();
        sim.input(in);
        collect(sim.take());
    }
    afterLast = describeSimulation(flow, pending);
    // An input that cannot be parsed fails the case even if the path matched so far. Here step is
    // the number of nodes entered, not a point where the paths part, and expected and got stay
    // empty.
    if (!invalid.empty()) {
        run.message = "输入\"" + invalid
                      + "\"无效：识别文本以F、E、S或P开头，按键以d或D开头，"
                        "完成原因形如REASON(...)";
        run.step = int(run.path.size());
        return run;
    }
    const size_t common = std::min(run.path.size(), c.path.size());
    size_t k = 0;
    // With Start, F1, F2, F4 expected and Start, F1, F3 entered, common is 3 and k stops at 2:
    // step is 2, expected F2, got F3, and the message says 第3步. Had the run ended after F1, k
    // would also be 2, with got empty and the reason taken from afterLast.
    while (k < common && run.path[k] == c.path[k])
        ++k;
    // Both paths must be used up; a run that is merely the beginning of the expected path, or goes
    // on past it, fails.
    if (k == run.path.size() && k == c.path.size()) {
        run.passed = true;
        return run;
    }
    run.step = int(k);
    run.expected = k < c.path.size() ? c.path[k] : std::string();
    run.got = k < run.path.size() ? run.path[k] : std::string();
    run.reason = k < ledTo.size() ? ledTo[k] : afterLast;
    const std::string where = "第" + std::to_string(k + 1) + "步";
    if (run.got.empty())
        run.message = where + "应进入" + run.expected + "，实际路径在此结束";
    else if (run.expected.empty())
        run.message = where + "路径应已结束，实际进入" + run.got;
    else
        run.message = where + "应进入" + run.expected + "，实际进入" + run.got;
    return run;
}

LinkCoverage linkCoverage(const JsonObject *root, const std::vector<CaseRun> &runs)
{
    LinkCoverage out;
    const JsonObject *flow = flowSection(root);
    std::set<std::pair<std::string, std::string>> taken;
    for (const CaseRun &r : runs) {
        // Neighbours in a path form the steps: Start, F1, F2 gives (Start, F1) and (F1, F2).
        // Failed runs count too. A step that follows no link, such as a flow switch, matches
        // nothing below and does no harm.
        for (size_t i = 1; i < r.path.size(); ++i)
            taken.emplace(r.path[i - 1], r.path[i]);
    }
    for (uint32_t i = 0; i < jo_count(flow); ++i) {
        const std::string source = jo_name_at(flow, i);
        const JsonObject *subflow = jo_get_object(jv_object(jo_value_at(flow, i)), "subflow");
        for (uint32_t j = 0; j < jo_count(subflow); ++j) {
            const std::string target = jo_name_at(subflow, j);
            // Such a link can never be walked, so counting it would keep the coverage from ever
            // being full.
            if (flowNode(flow, target.c_str()) == nullptr)
                continue;
            FlowLink link{source, target};
            out.links.push_back(link);
            if (taken.count({source, target}) == 0)
                out.untaken.push_back(link);
        }
    }
    return out;
}

namespace {

// Text for XML: the five special characters as entities, control characters (which XML 1.0
// cannot hold) dropped.
std::string xmlText(const std::string &s)
{
    std::string out;
    out.reserve(s.size());
    for (const char ch : s) {
        // Without the cast, the bytes of Chinese UTF-8 text would be negative where char is signed
        // and be dropped as control characters.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            if (c >= 0x20 || c == '\n' || c == '\t')
                out += ch;
        }
    }
    return out;
}

} // namespace

std::string casesJUnitXml(const std::string &suite, const std::vector<ScriptCase> &cases,
                          const std::vector<CaseRun> &runs)
{
    // runs[i] is taken as the run of cases[i], so both vectors must be in the same order.
    size_t failures = 0;
    for (const CaseRun &r : runs)
        failures += r.passed ? 0 : 1;
    const std::string counts = " tests=\"" + std::to_string(cases.size()) + "\" failures=\""
                               + std::to_string(failures) + "\" errors=\"0\"";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites" + counts + ">\n";
    xml += "  <testsuite name=\"" + xmlText(suite) + "\"" + counts + ">\n";
    for (size_t i = 0; i < cases.size(); ++i) {
        xml += "    <testcase name=\"" + xmlText(cases[i].name) + "\" classname=\"" + xmlText(suite)
               + "\"";
        if (i >= runs.size() || runs[i].passed) {
            xml += "/>\n";
            continue;
        }
        std::string detail;
        for (const std::string &line : runs[i].reason)
            detail += line + "\n";
        xml += ">\n      <failure message=\"" + xmlText(runs[i].message) + "\">" + xmlText(detail)
               + "</failure>\n    </testcase>\n";
    }
    xml += "  </testsuite>\n</testsuites>\n";
    return xml;
}
