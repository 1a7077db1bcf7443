// The script check and the offline run over any document the reader accepts: neither may crash,
// hang or leak, whatever a hand-edited file holds where a string, list or object belongs. The
// last line of the input (after the last line feed) is taken as simulator inputs, one per '|'.
#include "lint/flowsimulator.h"
#include "lint/lint.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const size_t cut = bytes.rfind('\n');
    const std::string doc = cut == std::string::npos ? bytes : bytes.substr(0, cut);
    const std::string inputs = cut == std::string::npos ? std::string() : bytes.substr(cut + 1);

    FlowLoad loaded = loadFlowDocument(doc.data(), doc.size());
    if (!loaded.document)
        return 0;
    const JsonObject *root = jv_object(loaded.document);
    const std::vector<LintFinding> findings = lintDocument(root);
    lintFindingsJson(findings);
    for (const LintFinding &f : findings)
        lintFindingLine(f);

    FlowSimulator sim(root);
    describeSimulation(flowSection(root), sim.take());
    size_t start = 0;
    for (int steps = 0; steps < 16 && start <= inputs.size() && !sim.ended(); ++steps) {
        size_t bar = inputs.find('|', start);
        if (bar == std::string::npos)
            bar = inputs.size();
        sim.input(parseSimInput(inputs.substr(start, bar - start)));
        describeSimulation(flowSection(root), sim.take());
        start = bar + 1;
    }
    jv_free(loaded.document);
    return 0;
}
