/*
 * Runs a script's flow offline, feeding it one input per line from standard input and printing
 * what happens after each. The simulator collects events, and take() hands them over for printing,
 * once before the first input and again after each accepted one. The simulator, the flow section
 * and the printing all work on the one loaded document, so it is freed only after the loop.
 */
#include "cliargs.h"
#include "commands.h"

#include "base/documentfile.h"
#include "lint/flowsimulator.h"
#include "model/flowdoc.h"
#include "model/json.h"
#include "model/linetext.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

static int usage()
{
    std::fprintf(stderr, "usage: talvane-cli simulate FILE [--path]\n"
                         "reads one input a line from standard input: recognised text with its\n"
                         "prefix (F...), keys (D... or d...), or a completion reason (TIMEOUT());\n"
                         "empty lines and lines beginning with # are skipped\n");
    return 2;
}

static void printEvents(const JsonObject *flow, const std::vector<FlowSimulator::Event> &events,
                        bool pathOnly)
{
    // The short form prints just the nodes entered, one a line, and drops the other kinds of
    // event.
    if (pathOnly) {
        for (const FlowSimulator::Event &e : events) {
            if (e.kind == FlowSimulator::Event::Enter)
                std::printf("%s\n", lineText(e.node).c_str());
        }
        return;
    }
    for (const std::string &line : describeSimulation(flow, events))
        std::printf("%s\n", lineText(line).c_str());
}

int cmdSimulate(int argc, char **argv)
{
    const char *path = nullptr;
    bool pathOnly = false;
    if (!parseFileWithFlag(argc, argv, "talvane-cli simulate", "--path", &path, &pathOnly))
        return usage();
    // Standard input cannot supply both the script and the inputs.
    if (std::strcmp(path, "-") == 0) {
        std::fprintf(stderr, "talvane-cli simulate: the inputs come on standard input, so the "
                             "script cannot\n");
        return usage();
    }
    JsonValue *doc = loadDocumentFile("talvane-cli simulate", path);
    if (!doc)
        return 1;
    const JsonObject *root = jv_object(doc);
    const JsonObject *flow = flowSection(root);

    int status = 0;
    FlowSimulator sim(root);
    // Shows what the flow does before any input. If it has already ended by then, the loop reads
    // nothing.
    printEvents(flow, sim.take(), pathOnly);
    std::string line;
    int lineNo = 0;
    // The end is tested before reading, so no line is consumed once the flow is over.
    while (!sim.ended() && std::getline(std::cin, line)) {
        // Skipped lines are counted too, so the number in an error message matches the line in the
        // input file.
        ++lineNo;
        // Input with CRLF line ends leaves a carriage return behind; a line holding only that
        // becomes empty and is skipped.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const SimInput in = parseSimInput(line);
        if (in.kind == SimInputKind::Invalid) {
            std::fprintf(stderr,
                         "talvane-cli simulate: line %d: %s is no input: recognised text begins "
                         "with F, E, S or P, keys with d or D, a completion reason is "
                         "REASON(...)\n",
                         lineNo, line.c_str());
            // A bad line does not stop the run: the simulator never sees it, later lines are still
            // played, and the exit status remembers it.
            status = 1;
            continue;
        }
        if (!pathOnly)
            std::printf("%s\n", lineText(describeSimInput(in)).c_str());
        sim.input(in);
        printEvents(flow, sim.take(), pathOnly);
    }
    jv_free(doc);
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "talvane-cli simulate: cannot write to standard output\n");
        return 1;
    }
    // Only invalid lines make this 1; running out of input before the flow ends still gives 0.
    return status;
}
