// A node's first paint, which lays its description out, for descriptions a script may carry:
// ordinary captions as the reference, and markup built to make the layout slow or to make it
// read files. Each run builds the node afresh, so its caption is laid out in the timed paint.

#include "base/documentaccess.h"
#include "diagram/diagramitem.h"
#include "model/json.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <memory>
#include <string>
#include <vector>

namespace {

// Joins n copies of s. The full length is reserved first, so the appends never reallocate:
// repeated("<b>", 20000) reserves 60,000 bytes.
std::string repeated(const std::string &s, int n)
{
    std::string out;
    out.reserve(s.size() * size_t(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

struct Case
{
    const char *name;
    std::string description;
};

// A case's place in this list is the benchmark's argument, so the order here and the range at the
// registration belong together; at() throws on an index past the end.
const std::vector<Case> &cases()
{
    static const std::vector<Case> all = {
        {"plain caption", "确认身份"},
        {"short rich caption", "<b>确认</b>身份"},
        {"20000 nested bold", repeated("<b>", 20000) + "x" + repeated("</b>", 20000)},
        {"image of /dev/zero", "<img src=\"/dev/zero\">"},
        {"20000 images", repeated("<img src=\"/dev/zero\" width=\"9999\" height=\"9999\">", 20000)},
        {"5000 nested tables",
         repeated("<table><tr><td>", 5000) + "t" + repeated("</td></tr></table>", 5000)},
        {"1 MB of plain text", std::string(1 << 20, 'x')},
        {"1 MB of one rich word", "<i>" + std::string(1 << 20, 'x') + "</i>"},
        {"huge font", "<span style=\"font-size:30000px\">W</span>"},
        {"100000 entities", repeated("&amp;", 100000)},
    };
    return all;
}

void BM_FirstPaint(benchmark::State &state)
{
    const Case &c = cases().at(size_t(state.range(0)));
    state.SetLabel(c.name);
    JsonValue *doc = jv_parse("{\"flow\":{\"F1\":{\"action\":\"cti_play_and_detect_speech\"}}}");
    JsonObject *root = jv_object(doc);
    // The description is set through the document rather than spliced into the JSON text above, so
    // the quotes in its markup need no escaping.
    jo_path_set_string(jo_get_object(root, "flow"), "F1.description", c.description.c_str());
    setCurrentDocumentRoot(root);
    QImage canvas(200, 100, QImage::Format_ARGB32_Premultiplied);
    QStyleOptionGraphicsItem option;
    // In the item's own coordinates. With the painter moved by (100, 50), this area covers x 40 to
    // 160 and y 20 to 80 of the 200 by 100 image.
    option.exposedRect = QRectF(-60, -30, 120, 60);
    for (auto _ : state) {
        // Building the node and clearing the image stay out of the time; the clock runs from the
        // painter's creation to the end of painting.
        state.PauseTiming();
        auto node = std::make_unique<DiagramItem>(QStringLiteral("F1"), DiagramItem::Play, nullptr,
                                                  nullptr);
        node->setBrush(Qt::white);
        canvas.fill(Qt::white);
        state.ResumeTiming();
        QPainter painter(&canvas);
        painter.translate(100, 50);
        node->paint(&painter, &option, nullptr);
        painter.end();
        benchmark::DoNotOptimize(canvas.bits());
        state.PauseTiming();
        jo_set_boolean(root, "lock", 1); // the entry stays for the next run
        node.reset();
        jo_set_boolean(root, "lock", 0);
        state.ResumeTiming();
    }
    // Cleared before the document is freed, so the current root never points at released memory.
    setCurrentDocumentRoot(nullptr);
    jv_free(doc);
}

} // namespace

// Both ends are included: 0 to 9 runs each of the ten cases once as a benchmark of its own.
BENCHMARK(BM_FirstPaint)->DenseRange(0, 9)->Unit(benchmark::kMillisecond)->MinTime(0.2);

int main(int argc, char **argv)
{
    // Set before QApplication is built, because its constructor picks the platform. A platform
    // already given in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
