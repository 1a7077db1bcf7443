/*
 * Replays the saved conversations of a case file against a script and reports which pass, with
 * optional link coverage and a JUnit report. The script and its cases are both loaded before
 * anything runs, and the runs are collected in case order for the two reports to use. Coverage
 * still needs the document tree, so it comes before the tree is freed; the JUnit file is written
 * afterwards. Exit status 2 marks usage, load and write errors, 1 a failed case.
 */
#include "commands.h"

#include "base/documentfile.h"
#include "lint/scriptcases.h"
#include "model/json.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: talvane-cli test SCRIPT [CASES] [--junit FILE] [--coverage]\n"
                 "runs the saved conversations of CASES (by default SCRIPT's .cases.json) and\n"
                 "checks that each takes its path; --junit writes the results as JUnit XML,\n"
                 "--coverage lists the links no case takes\n");
    return 2;
}

// The whole file at path into *text, at most bound bytes; false with the reason in *why.
bool readWhole(const std::string &path, size_t bound, std::string *text, std::string *why)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = std::strerror(errno);
        return false;
    }
    std::ostringstream buffer;
    // An empty file puts only buffer into a failed state, not in, so it reads as empty text and is
    // left for the case parser to judge.
    buffer << in.rdbuf();
    if (in.bad()) {
        *why = "read error";
        return false;
    }
    *text = buffer.str();
    // A file of exactly bound bytes passes. On this failure *text already holds the contents, so
    // callers must go by the return value.
    if (text->size() > bound) {
        *why = "file too large";
        return false;
    }
    return true;
}

// The file name without its folders, as the JUnit suite's name.
std::string baseName(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    // "a/b/c.json" gives "c.json"; a name without a slash comes back whole.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int cmdTest(int argc, char **argv)
{
    std::vector<std::string> plain;
    std::string junit;
    bool coverage = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--coverage") == 0) {
            coverage = true;
        } else if (std::strcmp(argv[i], "--junit") == 0) {
            // The next argument is taken as the file name even if it begins with a dash. When
            // --junit is repeated, the last one counts.
            if (++i >= argc)
                return usage();
            junit = argv[i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "talvane-cli test: unknown option %s\n", argv[i]);
            return usage();
        } else {
            plain.emplace_back(argv[i]);
        }
    }
    if (plain.empty() || plain.size() > 2)
        return usage();
    const std::string script = plain[0];
    const std::string casesPath = plain.size() > 1 ? plain[1] : caseFilePathFor(script);

    JsonValue *doc = loadDocumentFile("talvane-cli test", script.c_str());
    if (!doc)
        return 2;
    std::string text;
    std::string why;
    CaseFile cases;
    // The bound is 64 MiB, 67108864 bytes.
    if (!readWhole(casesPath, 64u << 20, &text, &why)) {
        std::fprintf(stderr, "talvane-cli test: cannot read %s: %s\n", casesPath.c_str(),
                     why.c_str());
        // The tree is a plain pointer, so each early return from here on has to free it.
        jv_free(doc);
        return 2;
    }
    if (!cases.read(text, &why)) {
        std::fprintf(stderr, "talvane-cli test: %s: %s\n", casesPath.c_str(), why.c_str());
        jv_free(doc);
        return 2;
    }

    const JsonObject *root = jv_object(doc);
    std::vector<CaseRun> runs;
    size_t failed = 0;
    for (const ScriptCase &c : cases.cases()) {
        // One run is added per case, failed or not, so runs[i] belongs to cases()[i]. The JUnit
        // writer is handed both lists and depends on that pairing.
        runs.push_back(runCase(root, c));
        const CaseRun &r = runs.back();
        if (r.passed) {
            std::printf("通过 %s\n", c.name.c_str());
            continue;
        }
        ++failed;
        std::printf("失败 %s：%s\n", c.name.c_str(), r.message.c_str());
        for (const std::string &line : r.reason)
            std::printf("    %s\n", line.c_str());
    }
    // A file with no cases prints three zeros and counts as success.
    std::printf("%zu个用例，%zu个通过，%zu个失败\n", runs.size(), runs.size() - failed, failed);
    if (coverage) {
        // Coverage is informational: untaken links do not change the exit status.
        const LinkCoverage cover = linkCoverage(root, runs);
        std::printf("links covered %zu/%zu\n", cover.covered(), cover.links.size());
        for (const FlowLink &l : cover.untaken)
            std::printf("%s -> %s\n", l.source.c_str(), l.target.c_str());
    }
    // The runs are still used for the JUnit report, so they must not point into the tree.
    jv_free(doc);

    int status = failed == 0 ? 0 : 1;
    if (!junit.empty()) {
        std::ofstream out(junit, std::ios::binary | std::ios::trunc);
        out << casesJUnitXml(baseName(script), cases.cases(), runs);
        // Closing flushes the last bytes, so the test below catches a late write error as well as
        // a file that could not be opened.
        out.close();
        if (!out) {
            std::fprintf(stderr, "talvane-cli test: cannot write %s\n", junit.c_str());
            // Replaces a 1 from failed cases: a missing report outranks them.
            status = 2;
        }
    }
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "talvane-cli test: cannot write to standard output\n");
        return 2;
    }
    return status;
}
