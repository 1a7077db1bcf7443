/*
 * Turns shortcuts, the zoom box's fit entry and Ctrl+wheel into changes of the view's transform.
 * That transform is the only place the zoom is kept: commands read it through zoom, work out the
 * next value with canvasgeometry and replace it in setZoomAt or fit. Both end in showZoom, which
 * writes the result to the box without signals, so that the box does not start another change.
 */
#include "canvas/canvasnavigator.h"

#include "canvas/canvasgeometry.h"

#include <QAction>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

namespace {

// Pixels left free around the flow when it is fitted.
constexpr qreal kFitPadding = 12;

// The action belongs to parent but is added to scope, since a shortcut of this context works only
// while a widget that has the action, or a child of it, has the focus.
QAction *shortcutAction(const QString &text, const QList<QKeySequence> &keys, QWidget *scope,
                        QObject *parent)
{
    auto *action = new QAction(text, parent);
    action->setShortcuts(keys);
    // Within the flow tab only: the knowledge-base tab has no canvas to zoom.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    scope->addAction(action);
    return action;
}

} // namespace

QString CanvasNavigator::fitText()
{
    return QStringLiteral("适应窗口");
}

CanvasNavigator::CanvasNavigator(QGraphicsView *view, QComboBox *zoomBox, QWidget *shortcutScope,
                                 QObject *parent)
    : QObject(parent), m_view(view), m_zoomBox(zoomBox)
{
    m_fitAction =
        shortcutAction(fitText(), {QKeySequence(Qt::CTRL | Qt::Key_1)}, shortcutScope, this);
    m_fitAction->setObjectName(QStringLiteral("action_fit"));
    m_zoomInAction = shortcutAction(
        tr("放大"), {QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)},
        shortcutScope, this);
    m_zoomOutAction =
        shortcutAction(tr("缩小"), {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, shortcutScope, this);
    m_actualSizeAction = shortcutAction(QStringLiteral("100%"),
                                        {QKeySequence(Qt::CTRL | Qt::Key_0)}, shortcutScope, this);
    connect(m_fitAction, &QAction::triggered, this, &CanvasNavigator::fit);
    connect(m_zoomInAction, &QAction::triggered, this, &CanvasNavigator::zoomIn);
    connect(m_zoomOutAction, &QAction::triggered, this, &CanvasNavigator::zoomOut);
    connect(m_actualSizeAction, &QAction::triggered, this, &CanvasNavigator::actualSize);

    // Added before the connection below, because the first entry of an empty box becomes current
    // and the text change would start a fit.
    m_zoomBox->addItem(fitText());
    // The fit entry names no zoom; the window's own reading of the box ignores it, and the fitted
    // zoom then replaces it in the box.
    connect(m_zoomBox, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (text == fitText())
            fit();
    });
    m_viewport = m_view->viewport();
    // A scroll area receives its wheel events through the viewport, so the filter sits there and
    // not on the view.
    m_viewport->installEventFilter(this);
}

double CanvasNavigator::zoom() const
{
    // One factor stands for both axes, because the transforms set here scale them equally and do
    // not rotate.
    return m_view->transform().m11();
}

void CanvasNavigator::setZoom(double zoom)
{
    setZoomAt(zoom, m_view->viewport()->rect().center());
}

void CanvasNavigator::setZoomAt(double zoom, const QPoint &viewportPos)
{
    // The scene point must be taken before the transform changes; afterwards the same pixel shows
    // another one.
    const QPointF anchor = m_view->mapToScene(viewportPos);
    const QTransform old = m_view->transform();
    // As the zoom box does: the translation stays, the scale is replaced.
    m_view->setTransform(QTransform(zoom, 0, 0, zoom, old.dx(), old.dy()));
    // If the pointer is at x = 400 and its scene point lands at 460, moved is 60, and scrolling 60
    // further right brings the point back. The scroll bars stop at their ends, so near the canvas
    // edge the point may still shift.
    const QPoint moved = m_view->mapFromScene(anchor) - viewportPos;
    m_view->horizontalScrollBar()->setValue(m_view->horizontalScrollBar()->value() + moved.x());
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value() + moved.y());
    showZoom();
}

void CanvasNavigator::zoomIn()
{
    setZoom(canvasgeometry::steppedZoom(zoom(), 1));
}

void CanvasNavigator::zoomOut()
{
    setZoom(canvasgeometry::steppedZoom(zoom(), -1));
}

void CanvasNavigator::actualSize()
{
    setZoom(1.0);
}

void CanvasNavigator::fit()
{
    QGraphicsScene *scene = m_view->scene();
    if (scene == nullptr)
        return;
    const QRectF bounds = scene->itemsBoundingRect();
    // The top of 1.0 keeps a small flow at 100 % instead of enlarging it. A scene without items
    // has empty bounds and gets 1.0 as well.
    const double z = canvasgeometry::fitZoom(m_view->viewport()->size(), bounds, kFitPadding, 1.0);
    const QTransform old = m_view->transform();
    m_view->setTransform(QTransform(z, 0, 0, z, old.dx(), old.dy()));
    m_view->centerOn(bounds.center());
    showZoom();
}

void CanvasNavigator::showZoom()
{
    // With signals on, the rounded text would count as a new choice: 0.3333 is shown as "33.3%",
    // which reads back as 0.333.
    const QSignalBlocker blocker(m_zoomBox);
    m_zoomBox->setEditText(canvasgeometry::zoomPercentText(zoom()));
}

bool CanvasNavigator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_viewport && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // With Ctrl held the event is consumed even when the vertical delta is 0, so the view does
        // not scroll sideways during a zoom. Without Ctrl it goes on and scrolls as usual.
        if (wheel->modifiers() & Qt::ControlModifier) {
            const int delta = wheel->angleDelta().y();
            if (delta != 0)
                setZoomAt(canvasgeometry::wheelZoom(zoom(), delta), wheel->position().toPoint());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
