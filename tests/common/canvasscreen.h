#pragma once
// What a canvas shows on screen against a full repaint. A small diagram is shown in a view inside
// a window; after partial repaints, the pixels the window system holds for the viewport (the
// window's backing store) are compared with the viewport repainted whole.

#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/diagramtextitem.h"
#include "testdocument.h"

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QGraphicsView>
#include <QImage>
#include <QList>
#include <QMouseEvent>
#include <QPair>
#include <QTemporaryDir>
#include <QTest>
#include <QVector>

#include <cstring>
#include <memory>

// Two long links crossing the view from corner to corner (A -> B, C -> D), and three nodes in
// the view (E, F, G) whose links run to one another and out to the far nodes. Positions are
// scene coordinates; the view shows about x 0..800, y 0..600 of them.
inline const char *const kCrossingFlow = R"({"flow":{
    "Start":{"action":"start","position":{"x":420,"y":-160},"subflow":{"E":{}}},
    "A":{"action":"cti_play_and_detect_speech","position":{"x":-600,"y":-420},
         "subflow":{"B":{"description":"远端","priority":"3"}}},
    "B":{"action":"cti_play_and_detect_speech","position":{"x":1400,"y":1020}},
    "C":{"action":"cti_play_and_detect_speech","position":{"x":1400,"y":-420},
         "subflow":{"D":{}}},
    "D":{"action":"cti_play_and_detect_speech","position":{"x":-600,"y":1020}},
    "E":{"action":"cti_play_and_detect_speech","position":{"x":160,"y":270},
         "subflow":{"F":{"description":"同意","priority":"1"},"C":{}}},
    "F":{"action":"cti_play_and_detect_speech","position":{"x":520,"y":480},
         "subflow":{"G":{"description":"转人工"},"A":{}}},
    "G":{"action":"hangup","position":{"x":680,"y":210}}}})";

// How far apart two images may be and still show the same thing. A partial repaint does not
// rasterize a line cut by its edges quite as a full one does: without antialiasing a pixel on
// a line's edge may flip, with it the edge pixels come out up to 6 levels apart (5 is too little
// for the rows here). So a pixel counts as the same when its colour is within kTolerance in
// every channel of the other image's pixel there or, for a flipped edge pixel, of one at most
// kReach pixels away, and the other image's pixel has such a match too. Stale pixels (an old
// colour, a line where there is none now, a line missing) stay far beyond both; what this lets
// pass is a whole line or area a single pixel off. The unchanged diagram compares equal at 0.
inline constexpr int kTolerance = 8;
inline constexpr int kReach = 1;

struct Comparison
{
    int differing = 0; // pixels beyond the tolerance
    int largest = 0;   // the largest channel difference seen
    QRect box;         // around the differing pixels
};

// Whether pixel (x, y) of a has a pixel within tolerance among the pixels of b at most reach away.
inline bool hasNear(const QImage &a, const QImage &b, int x, int y, int tolerance, int reach)
{
    const QRgb p = reinterpret_cast<const QRgb *>(a.constScanLine(y))[x];
    for (int v = qMax(0, y - reach); v <= qMin(b.height() - 1, y + reach); ++v) {
        const auto *line = reinterpret_cast<const QRgb *>(b.constScanLine(v));
        for (int u = qMax(0, x - reach); u <= qMin(b.width() - 1, x + reach); ++u) {
            const QRgb q = line[u];
            if (qAbs(qRed(p) - qRed(q)) <= tolerance && qAbs(qGreen(p) - qGreen(q)) <= tolerance
                && qAbs(qBlue(p) - qBlue(q)) <= tolerance)
                return true;
        }
    }
    return false;
}

inline Comparison compareImages(const QImage &a, const QImage &b, int tolerance, int reach,
                                QImage *difference = nullptr)
{
    Comparison c;
    if (a.size() != b.size() || a.format() != QImage::Format_ARGB32
        || b.format() != QImage::Format_ARGB32) {
        c.differing = -1;
        return c;
    }
    QVector<QPoint> differing;
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        if (std::memcmp(pa, pb, size_t(a.width()) * sizeof(QRgb)) == 0)
            continue;
        for (int x = 0; x < a.width(); ++x) {
            const int d =
                qMax(qMax(qAbs(qRed(pa[x]) - qRed(pb[x])), qAbs(qGreen(pa[x]) - qGreen(pb[x]))),
                     qAbs(qBlue(pa[x]) - qBlue(pb[x])));
            if (d <= tolerance)
                continue;
            if (reach > 0 && hasNear(a, b, x, y, tolerance, reach)
                && hasNear(b, a, x, y, tolerance, reach))
                continue;
            c.largest = qMax(c.largest, d);
            differing.append(QPoint(x, y));
            c.box |= QRect(x, y, 1, 1);
        }
    }
    c.differing = differing.size();
    if (difference != nullptr && c.differing > 0) {
        // The first image faded, the differing pixels in red.
        *difference = a.copy();
        for (int y = 0; y < a.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(difference->scanLine(y));
            for (int x = 0; x < a.width(); ++x) {
                const int grey = 192 + qGray(line[x]) / 4;
                line[x] = qRgb(grey, grey, grey);
            }
        }
        for (const QPoint &p : qAsConst(differing))
            difference->setPixel(p, qRgb(255, 0, 0));
    }
    return c;
}

// Adds each of rows twice, without antialiasing and with it, as test rows of (antialiased, what).
template <typename What> void addRowsBothWays(const QList<QPair<const char *, What>> &rows)
{
    for (const bool aa : {false, true}) {
        for (const auto &r : rows)
            QTest::addRow("%s%s", r.first, aa ? " antialiased" : "") << aa << r.second;
    }
}

// The crossing flow with a note, in a view inside a window, set up as the editor shows its
// canvas (the pointer mode, dragging on the empty canvas selects, the view's own render hints,
// which antialias text only), zoomed out and scrolled so that the long links cross the visible
// area. antialiased: lines and shapes are antialiased too.
struct CanvasWindow
{
    explicit CanvasWindow(bool antialiased) : doc(kCrossingFlow)
    {
        scene = std::make_unique<DiagramScene>(nullptr);
        scene->setSceneRect(scene->itemsBoundingRect().adjusted(-200, -200, 200, 200));
        note = scene->addNoteItem(QPointF(120, 300), QStringLiteral("先问候，再转人工"));
        window.resize(700, 560);
        // The view away from the window's corner, so that its place in the backing store is
        // taken from the widgets and not assumed.
        view = new QGraphicsView(scene.get(), &window);
        view->setGeometry(24, 16, 640, 500);
        view->setDragMode(QGraphicsView::RubberBandDrag);
        if (antialiased)
            view->setRenderHint(QPainter::Antialiasing);
        view->scale(0.8, 0.8);
        view->centerOn(400, 300);
        window.show();
        exposed = QTest::qWaitForWindowExposed(&window);
        settle();
    }
    ~CanvasWindow()
    {
        // Locked, the document keeps its entries while the items go.
        doc.lock();
        scene->clearSelection();
        delete view;
        scene.reset();
    }

    DiagramItem *node(const char *id) const
    {
        for (QGraphicsItem *item : scene->items())
            if (item->type() == DiagramItem::Type
                && static_cast<DiagramItem *>(item)->nodeId() == QLatin1String(id))
                return static_cast<DiagramItem *>(item);
        return nullptr;
    }
    Arrow *link(const char *source, const char *target) const
    {
        const DiagramItem *from = node(source);
        for (Arrow *a : from != nullptr ? from->links() : QList<Arrow *>())
            if (a->sourceNode() == from && a->targetId() == QLatin1String(target))
                return a;
        return nullptr;
    }

    // Lets the repaints asked for so far land in the backing store, as the event loop does
    // between two inputs.
    void settle() { QCoreApplication::processEvents(); }
    // Lets the repaints land, then has links changed so far go back into the views' pictures as
    // the end of the scene's settle interval does (in a drag they stay live), without the wait.
    void waitForLinksToSettle()
    {
        settle();
        scene->settleNow();
    }
    // Lets the repaints land, then compares the screen with a fresh render; the first mismatch
    // is kept (a stale area may be painted over by a later step, which would hide it).
    void step(const char *what)
    {
        settle();
        const QString m = check(what).message;
        if (mismatch.isEmpty())
            mismatch = m;
    }

    QImage screen() const
    {
        QWidget *top = view->window();
        QBackingStore *store = top->backingStore();
        QPaintDevice *device = store != nullptr ? store->paintDevice() : nullptr;
        if (device == nullptr || device->devType() != QInternal::Image)
            return QImage();
        const QImage &image = *static_cast<QImage *>(device);
        const qreal ratio = image.devicePixelRatio();
        QWidget *vp = view->viewport();
        const QRectF inWindow(vp->mapTo(top, QPoint()), QSizeF(vp->size()));
        const QRect pixels(
            QRectF(inWindow.topLeft() * ratio, inWindow.size() * ratio).toAlignedRect());
        return image.copy(pixels).convertToFormat(QImage::Format_ARGB32);
    }
    // The viewport rendered afresh into a pixmap of its own.
    QImage grabbed() const
    {
        return view->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
    // The viewport repainted whole, at once, into the backing store, and read back. A grab is
    // no such reference: drawn into a device of the viewport's size rather than the window's,
    // it cuts lines at other edges and starts dash patterns elsewhere (a selected long link's
    // dashes come out shifted).
    QImage fullRender() const
    {
        // The scene's picture of the links drawn afresh too, so that a stale one shows.
        scene->dropLinkPictures();
        view->viewport()->repaint();
        return screen();
    }

    // What the screen shows now against the viewport repainted whole. On a difference the
    // message says where it is and names the images saved for a look: the screen, the full
    // render and the screen with the differing pixels in red.
    struct Check
    {
        Comparison diff;
        QString message;
        QImage shown;
        QImage fresh;
        QString folder; // where the images went
    };
    Check check(const char *what) const
    {
        Check k;
        k.shown = screen();
        k.fresh = fullRender();
        QImage difference;
        k.diff = compareImages(k.shown, k.fresh, kTolerance, kReach, &difference);
        if (k.diff.differing < 0) {
            k.message = QStringLiteral("%1: the screen is %2x%3 pixels, the full render %4x%5")
                            .arg(QLatin1String(what))
                            .arg(k.shown.width())
                            .arg(k.shown.height())
                            .arg(k.fresh.width())
                            .arg(k.fresh.height());
        }
        if (k.diff.differing <= 0)
            return k;
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/talvane-linkrepaint-XXXXXX"));
        dir.setAutoRemove(false);
        k.folder = dir.path();
        const QString screenPath = dir.filePath(QStringLiteral("screen.png"));
        const QString freshPath = dir.filePath(QStringLiteral("full.png"));
        const QString diffPath = dir.filePath(QStringLiteral("difference.png"));
        k.shown.save(screenPath);
        k.fresh.save(freshPath);
        difference.save(diffPath);
        const QRect box = k.diff.box;
        const QPointF from = view->mapToScene(box.topLeft());
        const QPointF to = view->mapToScene(box.bottomRight());
        k.message = QStringLiteral("%1: %2 pixels differ by up to %3 within x %4..%5, y %6..%7 "
                                   "of the viewport (scene %8,%9 .. %10,%11); screen %12, full "
                                   "render %13, difference %14")
                        .arg(QLatin1String(what))
                        .arg(k.diff.differing)
                        .arg(k.diff.largest)
                        .arg(box.left())
                        .arg(box.right())
                        .arg(box.top())
                        .arg(box.bottom())
                        .arg(from.x())
                        .arg(from.y())
                        .arg(to.x())
                        .arg(to.y())
                        .arg(screenPath, freshPath, diffPath);
        return k;
    }

    // Mouse input as the window system delivers it to the viewport, at scene points.
    void send(QEvent::Type type, const QPointF &at, Qt::MouseButton button,
              Qt::MouseButtons buttons)
    {
        QWidget *vp = view->viewport();
        const QPoint p = view->mapFromScene(at);
        QMouseEvent e(type, p, vp->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    }
    void click(const QPointF &at)
    {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    // A drag in steps, the view repainting after each of them as it does on screen.
    void drag(const QPointF &from, const QPointF &to, int steps)
    {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        step("press");
        for (int i = 1; i <= steps; ++i) {
            send(QEvent::MouseMove, from + (to - from) * qreal(i) / steps, Qt::NoButton,
                 Qt::LeftButton);
            step("drag step");
        }
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }

    // Takes a link off the canvas as the editor's delete does.
    void removeLink(Arrow *a)
    {
        scene->removeItem(a);
        a->sourceNode()->detachLink(a);
        a->targetNode()->detachLink(a);
        delete a;
    }

    TestDocument doc;
    QWidget window;
    std::unique_ptr<DiagramScene> scene;
    QGraphicsView *view = nullptr; // owned by the window
    DiagramTextItem *note = nullptr;
    bool exposed = false;
    QString mismatch; // the first step whose screen differed from a full render
};

// The scene point a share t of the way from the link's target to its source.
inline QPointF onLine(const Arrow *a, qreal t)
{
    return a->mapToScene(a->line().pointAt(1 - t));
}
