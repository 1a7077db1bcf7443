// talvane-screenshot <out.png> [nodes] [seed] [zoom]: builds the real main window over a generated
// flow document, selects the Play node nearest to the start node so its property tree shows, and
// saves a picture of the whole window. Run it on a real display server (xvfb-run) so the fonts
// are the ones users see.

#include "app/talvanewidget.h"
#include "base/documentaccess.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "flowgen.h"
#include "model/json.h"
#include "product/version.h"

#include <QApplication>
#include <QComboBox>
#include <QGraphicsView>
#include <QLineF>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTreeView>
#include <cstdio>

static DiagramItem *nearestPlayNode(DiagramScene *scene, const QRectF &visible)
{
    const QPointF start = scene->startNode()->pos();
    DiagramItem *best = nullptr;
    qreal bestDistance = 0;
    for (QGraphicsItem *item : scene->items()) {
        if (item->type() != DiagramItem::Type)
            continue;
        auto *node = qgraphicsitem_cast<DiagramItem *>(item);
        if (node->diagramType() != DiagramItem::Play || !visible.contains(node->pos()))
            continue;
        const qreal d = QLineF(start, node->pos()).length();
        if (!best || d < bestDistance) {
            best = node;
            bestDistance = d;
        }
    }
    return best;
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(toolbar);
    QCoreApplication::setApplicationVersion(QString::fromUtf8(product::kVersion));
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: talvane-screenshot <out.png> [nodes] [seed] [zoom]\n");
        return 2;
    }
    const int nodes = args.size() > 2 ? args.at(2).toInt() : 50;
    const uint32_t seed = args.size() > 3 ? args.at(3).toUInt() : 8;
    const QString zoom = args.size() > 4 ? args.at(4) : QStringLiteral("100%");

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
        // Chosen in the zoom box as a user would, before the window centres the canvas on the
        // start node one second after it was built.
        window.zoomBox()->setCurrentText(zoom);
        QTest::qWait(1300);

        auto *view = window.findChild<QGraphicsView *>(QStringLiteral("graphicsView_flow"));
        const QRectF visible =
            view->mapToScene(view->viewport()->rect().adjusted(60, 40, -60, -40)).boundingRect();
        if (DiagramItem *play = nearestPlayNode(window.scene(), visible)) {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->mapFromScene(play->pos()));
            std::fprintf(stderr, "selected %s\n", qPrintable(play->nodeId()));
        } else {
            std::fprintf(stderr, "no Play node in view\n");
            status = 1;
        }
        QTest::qWait(200);
        if (!window.grab().save(args.at(1), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(args.at(1)));
            status = 1;
        }
        // Leave the document as it is while the window is torn down.
        window.close();
    }
    setCurrentDocumentRoot(nullptr);
    jv_free(doc);
    return status;
}
