#pragma once
// A small picture of the whole flow in a corner of the canvas, with the part the canvas shows
// as a rectangle; pressing or dragging in it scrolls the canvas there, and its context menu moves
// it to another corner (it takes the clicks where it lies). The picture of the flow is
// drawn once into an image and drawn anew only a moment after the flow stops changing (not on
// every step of a drag), so even a flow of 100,000 nodes costs the canvas nothing while it is
// scrolled or edited; the rectangle is drawn over the image on every repaint.

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

class QGraphicsView;

class OverviewPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 220;
    static constexpr int kHeight = 160;
    // Milliseconds without a change of the flow before its picture is drawn anew.
    static constexpr int kRebuildDelay = 300;

    enum Corner { TopLeft, TopRight, BottomLeft, BottomRight };
    // The corners' names as the settings keep them ("topLeft"...), and back; fallback for a name
    // that is none of them.
    static QString cornerName(Corner corner);
    static Corner cornerFromName(const QString &name, Corner fallback = BottomRight);

    // A child of view, in the bottom right corner of its viewport; view is not owned.
    explicit OverviewPanel(QGraphicsView *view);

    Corner corner() const { return m_corner; }
    void setCorner(Corner corner);

    // Draws the picture of the flow anew at once.
    void rebuild();
    // The flow changed (a node moved, was placed or deleted): the picture is drawn anew a moment
    // after the changes stop.
    void flowChanged();
    // How often the picture was drawn (for the benchmark and the tests).
    int rebuildCount() const { return m_rebuilds; }
    bool rebuildPending() const { return m_timer.isActive(); }
    // Draws a pending picture at once, as the end of kRebuildDelay would: tests take the event
    // instead of waiting the time.
    void redrawNow();
    // The scene area the picture shows and the panel point of a scene point.
    QRectF shownArea() const { return m_area; }
    QPointF toPanel(const QPointF &scenePoint) const;
    QPointF toScene(const QPointF &panelPoint) const;
    // The canvas's visible area as the rectangle on the panel.
    QRectF visibleRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // "隐藏概览" was chosen from the context menu.
    void hideRequested();

private:
    void place();
    void scrollTo(const QPointF &panelPoint);

    QGraphicsView *m_view = nullptr; // not owned; the parent
    QPointer<QWidget> m_viewport;    // compared with as it is, also while the view goes away
    QImage m_picture;
    QRectF m_area;       // scene area of the picture: the nodes' bounds and a margin
    QRectF m_sceneArea;  // the scene rectangle when the picture was made
    qreal m_scale = 1;   // panel pixels per scene unit
    QPointF m_offset;    // panel point of m_area's top left corner
    bool m_stale = true; // the flow changed since the picture was drawn
    int m_rebuilds = 0;
    Corner m_corner = BottomRight;
    QTimer m_timer;
};
