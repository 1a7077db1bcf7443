/*
 * Draws a shrunken picture of the flow and turns pointer positions on it into scroll positions of
 * the canvas. rebuild() paints m_picture and sets m_area, m_scale and m_offset, the mapping that
 * toPanel() and toScene() share, so points are meaningful only after a rebuild that found
 * something to show. Changes reach flowChanged(), which marks the picture stale and restarts a
 * single-shot timer whose timeout rebuilds. paintEvent() lays the visible area over the stored
 * picture, and rebuilds first when the picture is stale with no timer running or the scene
 * rectangle differs.
 */
#include "canvas/overviewpanel.h"

#include "base/documentaccess.h"
#include "base/prompts.h"
#include "base/scriptdocument.h"
#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/diagramtextitem.h"

#include <QContextMenuEvent>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int kCornerGap = 8;

// Indexed by Corner, so the order must match the enum; a corner added there needs its name at the
// same position here.
const char *const kCornerNames[] = {"topLeft", "topRight", "bottomLeft", "bottomRight"};

} // namespace

QString OverviewPanel::cornerName(Corner corner)
{
    return QString::fromLatin1(kCornerNames[corner]);
}

OverviewPanel::Corner OverviewPanel::cornerFromName(const QString &name, Corner fallback)
{
    for (int c = TopLeft; c <= BottomRight; ++c) {
        if (name == QLatin1String(kCornerNames[c]))
            return Corner(c);
    }
    return fallback;
}

OverviewPanel::OverviewPanel(QGraphicsView *view) : QWidget(view), m_view(view)
{
    setObjectName(QStringLiteral("overviewPanel"));
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("概览：按下或拖动以移到那里"));
    m_timer.setSingleShot(true);
    m_timer.setInterval(kRebuildDelay);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        rebuild();
        update();
    });
    // The nodes' moves and placements rather than the scene's changed areas, which would make the
    // scene collect every repainted area (see SceneBoundsKeeper).
    if (auto *scene = qobject_cast<DiagramScene *>(m_view->scene())) {
        // Connected to the scene the view has at this moment, so the view needs its scene before
        // the panel is made.
        connect(scene, &DiagramScene::nodeMoved, this, &OverviewPanel::flowChanged);
        connect(scene, &DiagramScene::itemInserted, this, &OverviewPanel::flowChanged);
        connect(scene, &DiagramScene::notesChanged, this, &OverviewPanel::flowChanged);
    }
    // Nodes and links that come or go (a deletion, an undo) show in the document's notices.
    if (ScriptDocument *doc = currentDocument()) {
        connect(doc, &ScriptDocument::changed, this, [this](const std::vector<DocChange> &changes) {
            for (const DocChange &c : changes) {
                // A change counts when it lies in the section "flow" or is the unit "flow" itself,
                // outside a section. One match is enough, since flowChanged() stands for the whole
                // picture.
                if (c.unit.section == "flow" || (c.unit.section.empty() && c.unit.name == "flow")) {
                    flowChanged();
                    return;
                }
            }
        });
    }
    for (QScrollBar *bar : {m_view->horizontalScrollBar(), m_view->verticalScrollBar()}) {
        // Scrolling only repaints: the rectangle moves over the picture, which stays as it is.
        connect(bar, &QAbstractSlider::valueChanged, this, qOverload<>(&QWidget::update));
        connect(bar, &QAbstractSlider::rangeChanged, this, qOverload<>(&QWidget::update));
    }
    m_viewport = m_view->viewport();
    m_view->installEventFilter(this);
    // The viewport is watched besides the view because a scroll bar that appears or goes resizes
    // it while the view keeps its size.
    m_viewport->installEventFilter(this);
    place();
}

void OverviewPanel::flowChanged()
{
    // Set even while hidden: with no timer started, this flag is what makes the next paintEvent()
    // rebuild.
    m_stale = true;
    // Hidden, it draws its picture when it is shown again.
    if (isVisible())
        m_timer.start();
}

void OverviewPanel::redrawNow()
{
    if (!m_timer.isActive())
        return;
    rebuild();
    update();
}

void OverviewPanel::rebuild()
{
    // Ends a countdown still running, so a rebuild started by paintEvent() is not followed by a
    // second one for the same changes.
    m_timer.stop();
    m_stale = false;
    ++m_rebuilds;
    QGraphicsScene *scene = m_view->scene();
    m_picture = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    m_picture.fill(QColor(250, 250, 250, 235));
    if (scene == nullptr)
        return;
    // The picture shows the nodes' bounds with a margin rather than the whole scene rectangle,
    // which keeps room around the flow and would make a small flow a speck.
    m_sceneArea = scene->sceneRect();
    const QList<QGraphicsItem *> items = scene->items();
    QRectF nodes;
    for (QGraphicsItem *item : items) {
        if (item->type() == DiagramItem::Type || item->type() == DiagramTextItem::Type)
            nodes |= item->sceneBoundingRect();
    }
    if (nodes.isEmpty()) {
        m_area = m_sceneArea;
    } else {
        // The margin is 5% of the longer side but at least 200 scene units: bounds of 2000 x 1000
        // give max(200, 100) = 200 and so an area of 2400 x 1400.
        const qreal margin = std::max<qreal>(200, 0.05 * std::max(nodes.width(), nodes.height()));
        m_area = nodes.adjusted(-margin, -margin, margin, margin);
    }
    // Keeps the divisions below from a zero width or height; m_scale and m_offset then stay as
    // they were.
    if (m_area.isEmpty())
        return;
    // The smaller ratio fits both sides, with 2 pixels left free at each edge. For 2400 x 1400 it
    // is min(216 / 2400, 156 / 1400) = 0.09, and the offset that centres the 216 x 126 picture is
    // (2, 17).
    m_scale = std::min((kWidth - 4) / m_area.width(), (kHeight - 4) / m_area.height());
    m_offset =
        QPointF((kWidth - m_area.width() * m_scale) / 2, (kHeight - m_area.height() * m_scale) / 2);

    QPainter p(&m_picture);
    // Links first, faint, then the nodes over them; a node at least one pixel, so none vanishes.
    p.setPen(QPen(QColor(150, 150, 150), 0));
    for (QGraphicsItem *item : items) {
        if (item->type() != Arrow::Type)
            continue;
        const auto *link = static_cast<Arrow *>(item);
        // A link runs between the two nodes' positions, not their borders; the node rectangles
        // painted afterwards cover what lies beneath them.
        p.drawLine(toPanel(link->sourceNode()->pos()), toPanel(link->targetNode()->pos()));
    }
    const QColor nodeColor(40, 80, 150);
    const QColor entryColor(20, 140, 60);
    for (QGraphicsItem *item : items) {
        if (item->type() != DiagramItem::Type)
            continue;
        const auto *node = static_cast<DiagramItem *>(item);
        const QRectF r = node->sceneBoundingRect();
        QRectF shown(toPanel(r.topLeft()), r.size() * m_scale);
        shown.setWidth(std::max<qreal>(shown.width(), 1));
        shown.setHeight(std::max<qreal>(shown.height(), 1));
        const bool entry =
            node->diagramType() == DiagramItem::Start || node->diagramType() == DiagramItem::Global;
        p.fillRect(shown, entry ? entryColor : nodeColor);
    }
    // Notes last: they lie over the flow on the canvas too.
    p.setPen(QPen(QColor(190, 160, 40), 0));
    p.setBrush(QColor(255, 230, 120));
    for (QGraphicsItem *item : items) {
        if (item->type() != DiagramTextItem::Type)
            continue;
        const QRectF r = item->sceneBoundingRect();
        QRectF shown(toPanel(r.topLeft()), r.size() * m_scale);
        shown.setWidth(std::max<qreal>(shown.width(), 2));
        shown.setHeight(std::max<qreal>(shown.height(), 2));
        p.drawRect(shown);
    }
}

QPointF OverviewPanel::toPanel(const QPointF &scenePoint) const
{
    // With m_area starting at (-200, -200), scale 0.09 and offset (2, 17), the scene point (1000,
    // 500) lands on (110, 80), the middle of the panel. toScene() undoes these steps in reverse
    // order, so the two must change together.
    return m_offset + (scenePoint - m_area.topLeft()) * m_scale;
}

QPointF OverviewPanel::toScene(const QPointF &panelPoint) const
{
    return m_area.topLeft() + (panelPoint - m_offset) / m_scale;
}

QRectF OverviewPanel::visibleRect() const
{
    // The mapped viewport is a polygon, hence its bounding rectangle. The result may reach past
    // the panel when the canvas shows more than m_area; paintEvent() clips it.
    const QRectF visible = m_view->mapToScene(m_view->viewport()->rect()).boundingRect();
    return QRectF(toPanel(visible.topLeft()), toPanel(visible.bottomRight()));
}

void OverviewPanel::paintEvent(QPaintEvent *)
{
    // The scene rectangle grows with the flow; a picture of the old one would put the visible
    // area in the wrong place.
    if (m_stale && !m_timer.isActive())
        rebuild();
    else if (m_view->scene() != nullptr && m_view->scene()->sceneRect() != m_sceneArea)
        rebuild();
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(QPen(QColor(220, 40, 40), 1.5));
    p.setBrush(QColor(220, 40, 40, 30));
    p.drawRect(visibleRect().intersected(QRectF(rect())));
}

void OverviewPanel::scrollTo(const QPointF &panelPoint)
{
    m_view->centerOn(toScene(panelPoint));
}

// Where the pointer is in the panel (Qt 6 names it position()).
static QPointF pointerIn(const QMouseEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return event->position();
#else
    return event->localPos();
#endif
}

void OverviewPanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        scrollTo(pointerIn(event));
}

void OverviewPanel::mouseMoveEvent(QMouseEvent *event)
{
    // A move event names no single button, so the held ones are tested; this is what makes a drag
    // scroll continuously.
    if (event->buttons() & Qt::LeftButton)
        scrollTo(pointerIn(event));
}

void OverviewPanel::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("menu_overview"));
    const std::pair<Corner, QString> corners[] = {{TopLeft, tr("移到左上角")},
                                                  {TopRight, tr("移到右上角")},
                                                  {BottomLeft, tr("移到左下角")},
                                                  {BottomRight, tr("移到右下角")}};
    for (const auto &[corner, text] : corners) {
        QAction *move = menu.addAction(text);
        move->setEnabled(corner != m_corner);
        // A plain copy for the lambda, since a structured binding cannot be captured before C++20.
        const Corner to = corner;
        connect(move, &QAction::triggered, this, [this, to] { setCorner(to); });
    }
    menu.addSeparator();
    // Only a signal goes out; the panel does not hide itself here.
    connect(menu.addAction(tr("隐藏概览")), &QAction::triggered, this,
            &OverviewPanel::hideRequested);
    Prompts::current().menu(&menu, event->globalPos());
}

void OverviewPanel::setCorner(Corner corner)
{
    m_corner = corner;
    place();
}

void OverviewPanel::showEvent(QShowEvent *event)
{
    place();
    QWidget::showEvent(event);
}

bool OverviewPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && (watched == m_view || watched == m_viewport))
        place();
    return QWidget::eventFilter(watched, event);
}

void OverviewPanel::place()
{
    const QRect viewport = m_view->viewport()->geometry();
    const bool left = m_corner == TopLeft || m_corner == BottomLeft;
    const bool top = m_corner == TopLeft || m_corner == TopRight;
    // QRect::right() is left + width - 1, hence the + 1. In a viewport 800 wide starting at 0, x
    // is 799 - 220 - 8 + 1 = 572, so the panel ends at 791 and 8 pixels stay free. The viewport's
    // geometry is in the view's coordinates, the same ones move() uses for a child of the view.
    move(left ? viewport.left() + kCornerGap : viewport.right() - kWidth - kCornerGap + 1,
         top ? viewport.top() + kCornerGap : viewport.bottom() - kHeight - kCornerGap + 1);
    raise();
}
