#pragma once
// A picture of what one view shows of the links that are not changing, over the background.
// On a canvas of long links a moved node repaints thin strips along its lines, and thousands of
// other lines cross them; drawing them again for every step of a drag costs tens of
// milliseconds. The view copies them from this picture instead and draws only the links that
// are changing (the live ones) over it. The picture is drawn again only where a link it holds
// changes (the scene says where), where the view scrolled something new into sight, or whole
// when the view is zoomed, resized or looks different.

#include <QBrush>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QSize>
#include <QTransform>

class LinkCache
{
public:
    // How the view draws: the viewport's size (in its own pixels) and pixel ratio, the view's
    // transformation, render hints and what lies under the links (the viewport's background
    // and the scene's).
    struct Look
    {
        QSize size;
        qreal ratio = 1;
        QTransform transform;
        QPainter::RenderHints hints;
        QBrush base;       // a solid colour, or none for a viewport that leaves it to its parent
        QBrush sceneBrush; // the scene's background
    };

    // Makes the picture fit look. The same look keeps it; a view scrolled by whole pixels moves
    // it along and marks only what came into sight; anything else marks all of it.
    void adapt(const Look &look);
    // Marks r (in viewport coordinates) to be drawn again.
    void invalidate(const QRect &r);
    void invalidateAll();
    // Takes what is marked, for drawing. All of it: the views repaint a little less than the
    // links ask for (the marks reach out by what antialiasing might touch), and a sliver left
    // marked would be drawn at some later repaint that has nothing else to do with it.
    QRegion takeMarked();
    bool isMarked() const { return !m_marked.isEmpty(); }

    QPixmap &picture() { return m_picture; }
    const Look &look() const { return m_look; }
    // Whether the links are drawn over the base: an opaque picture replaces what the viewport
    // filled in.
    bool opaque() const { return m_look.base.style() != Qt::NoBrush; }

private:
    QRect area() const { return QRect(QPoint(), m_look.size); }

    Look m_look;
    QPixmap m_picture;
    QRegion m_marked; // to be drawn again before it is shown
};
