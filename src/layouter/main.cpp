// talvane-layout: the automatic layout of the canvas, run by the editor as a child process. It
// reads a graph (flowlayout::graphText) on standard input and writes the result
// (flowlayout::resultText) on standard output. Graphviz cannot be stopped half-way; a process of
// its own can, so cancelling a layout, or closing the window, never waits for it.

#include "canvas/flowlayout.h"

#include <cstdio>
#include <string>

int main()
{
    std::string input;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        input.append(buffer, n);
    if (std::ferror(stdin)) {
        std::fputs("error cannot read the graph\n", stdout);
        return 1;
    }
    flowlayout::Graph graph;
    if (!flowlayout::readGraphText(QByteArray::fromStdString(input), &graph)) {
        std::fputs("error the graph is not in its form\n", stdout);
        return 1;
    }
    std::string().swap(input);
    const QByteArray out = flowlayout::resultText(flowlayout::layOut(graph));
    if (std::fwrite(out.constData(), 1, size_t(out.size()), stdout) != size_t(out.size())
        || std::fflush(stdout) != 0)
        return 1;
    return 0;
}
