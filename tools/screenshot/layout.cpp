// talvane-layout-shot <out.png> [nodes] [seed]: the real main window over a generated flow after
// "自动布局" and "适应窗口", with the overview in the canvas's corner. Run it on a real display
// server (xvfb-run) so the fonts are the ones users see.

#include "app/talvanewidget.h"
#include "base/documentaccess.h"
#include "canvas/canvasnavigator.h"
#include "canvas/canvastools.h"
#include "canvas/layoutrunner.h"
#include "flowgen.h"
#include "model/json.h"
#include "product/version.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(toolbar);
    QCoreApplication::setApplicationVersion(QString::fromUtf8(product::kVersion));
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: talvane-layout-shot <out.png> [nodes] [seed]\n");
        return 2;
    }
    const int nodes = args.size() > 2 ? args.at(2).toInt() : 300;
    const uint32_t seed = args.size() > 3 ? args.at(3).toUInt() : 8;

    const std::string text = generateFlowDocument(nodes, seed);
    JsonValue *doc = jv_parse(text.c_str());
    if (!doc || !jv_object(doc)) {
        std::fprintf(stderr, "cannot build the flow document\n");
        jv_free(doc);
        return 1;
    }
    setCurrentDocumentRoot(jv_object(doc));
    setCurrentDisplayScale(app.primaryScreen()->logicalDotsPerInch() / 96.0);

    int status = 0;
    {
        TalvaneWidget window;
        window.resize(1280, 800);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            std::fprintf(stderr, "the window was not shown\n");
        QTest::qWait(1300); // the start node is placed and centred after a second
        CanvasTools *tools = window.canvasTools();
        QSignalSpy done(tools->layoutRunner(), &LayoutRunner::finished);
        tools->layoutAction()->trigger();
        if (!done.wait(60000) || done.first().first().toInt() <= 0) {
            std::fprintf(stderr, "the layout did not finish\n");
            status = 1;
        }
        tools->navigator()->fitAction()->trigger();
        QTest::qWait(600); // the overview draws the laid-out flow
        if (!window.grab().save(args.at(1), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(args.at(1)));
            status = 1;
        }
        window.close();
    }
    setCurrentDocumentRoot(nullptr);
    jv_free(doc);
    return status;
}
