/*
 * Runs the registered cases one after another and turns their failed checks into messages, a
 * summary and the exit status, with the failure count and row label shared by the reporting
 * functions and main().
 */
#include "check.h"

#include <cstdio>

namespace {
int g_failures = 0;
std::string g_row;
} // namespace

namespace check {

std::vector<Case> &cases()
{
    // Built on first use, so Register objects in other files can add cases during static
    // initialisation, whatever the order of the files.
    static std::vector<Case> all;
    return all;
}

void fail(const char *file, int line, const std::string &what)
{
    ++g_failures;
    std::fprintf(stderr, "FAIL %s:%d%s%s: %s\n", file, line, g_row.empty() ? "" : " row ",
                 g_row.c_str(), what.c_str());
}

void setRow(const std::string &row)
{
    g_row = row;
}

} // namespace check

int main()
{
    int failedCases = 0;
    for (const check::Case &c : check::cases()) {
        // Checks only raise the count, so a case failed if it grew while the case ran.
        const int before = g_failures;
        check::setRow(std::string());
        c.run();
        const bool ok = g_failures == before;
        failedCases += ok ? 0 : 1;
        std::printf("%s %s\n", ok ? "PASS" : "FAIL", c.name);
    }
    std::printf("%d cases, %d failed\n", static_cast<int>(check::cases().size()), failedCases);
    std::fflush(stdout);
    return failedCases == 0 ? 0 : 1;
}
