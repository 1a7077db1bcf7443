#pragma once
// The zoom of the canvas: Ctrl+wheel around the pointer, Ctrl+= and Ctrl+- by steps, Ctrl+0 back
// to 100 %, and "适应窗口" (Ctrl+1, on the toolbar and in the zoom box's list) to show the whole
// flow. After each the zoom box shows the zoom as a percentage. Zooming touches neither the
// selection nor the property tree.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

class QAction;
class QComboBox;
class QGraphicsView;
class QWidget;

class CanvasNavigator : public QObject
{
    Q_OBJECT

public:
    // The text of the fit command and of its entry in the zoom box's list.
    static QString fitText();

    // view and zoomBox are not owned; shortcutScope is the widget within which the shortcuts
    // work (the flow tab). Adds the fit entry to zoomBox's list.
    CanvasNavigator(QGraphicsView *view, QComboBox *zoomBox, QWidget *shortcutScope,
                    QObject *parent = nullptr);

    QAction *fitAction() const { return m_fitAction; }
    QAction *zoomInAction() const { return m_zoomInAction; }
    QAction *zoomOutAction() const { return m_zoomOutAction; }
    QAction *actualSizeAction() const { return m_actualSizeAction; }

    // The view's horizontal scale.
    double zoom() const;
    // Sets the zoom, keeping the scene point at the viewport's centre where it is; shows it in
    // the zoom box.
    void setZoom(double zoom);
    // As setZoom, keeping the scene point under viewportPos (the pointer) where it is.
    void setZoomAt(double zoom, const QPoint &viewportPos);
    void zoomIn();
    void zoomOut();
    void actualSize();
    // Fits the bounds of every item on the scene into the viewport and centres them.
    void fit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showZoom();

    QGraphicsView *m_view = nullptr; // not owned
    // The view's viewport, compared with as it is: its events also come while the view is being
    // destroyed, when the view can no longer be asked for it.
    QPointer<QWidget> m_viewport;
    QComboBox *m_zoomBox = nullptr; // not owned
    QAction *m_fitAction = nullptr;
    QAction *m_zoomInAction = nullptr;
    QAction *m_zoomOutAction = nullptr;
    QAction *m_actualSizeAction = nullptr;
};
