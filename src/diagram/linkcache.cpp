#include "diagram/linkcache.h"

#include <QtMath>

#include <cmath>

namespace {

// A shift of the view by d, when it is a whole number of device pixels: what the window system
// moves the viewport's pixels by when it scrolls.
bool wholePixels(qreal d, qreal ratio, int *pixels)
{
    const qreal device = d * ratio;
    const qreal rounded = std::round(device);
    if (!(std::abs(device - rounded) < 1e-6) || std::abs(rounded) > 1e6)
        return false;
    *pixels = int(rounded);
    return true;
}

bool sameLinearPart(const QTransform &a, const QTransform &b)
{
    return a.m11() == b.m11() && a.m12() == b.m12() && a.m13() == b.m13() && a.m21() == b.m21()
           && a.m22() == b.m22() && a.m23() == b.m23() && a.m33() == b.m33();
}

} // namespace

void LinkCache::adapt(const Look &look)
{
    const bool sameLook = !m_picture.isNull() && look.size == m_look.size
                          && look.ratio == m_look.ratio && look.hints == m_look.hints
                          && look.base == m_look.base && look.sceneBrush == m_look.sceneBrush;
    if (!sameLook) {
        m_look = look;
        const QSize pixels(qMax(1, qCeil(look.size.width() * look.ratio)),
                           qMax(1, qCeil(look.size.height() * look.ratio)));
        if (m_picture.size() != pixels || m_picture.hasAlphaChannel() == opaque()) {
            m_picture = QPixmap(pixels);
            // A picture filled with a colour without alpha stays without one, and copies fastest.
            m_picture.fill(opaque() ? look.base.color() : QColor(Qt::transparent));
        }
        m_picture.setDevicePixelRatio(look.ratio);
        invalidateAll();
        return;
    }
    if (look.transform == m_look.transform)
        return;
    const qreal dx = look.transform.dx() - m_look.transform.dx();
    const qreal dy = look.transform.dy() - m_look.transform.dy();
    const bool shifted = sameLinearPart(look.transform, m_look.transform);
    m_look.transform = look.transform;
    // Scrolled by whole pixels, both the viewport's own and the device's: the pixels move along,
    // and only what came into sight is drawn.
    QPoint shift;
    QPoint device;
    if (!shifted || look.transform.isRotating() || !wholePixels(dx, 1, &shift.rx())
        || !wholePixels(dy, 1, &shift.ry()) || !wholePixels(dx, look.ratio, &device.rx())
        || !wholePixels(dy, look.ratio, &device.ry()) || std::abs(shift.x()) >= look.size.width()
        || std::abs(shift.y()) >= look.size.height()) {
        invalidateAll();
        return;
    }
    if (shift.isNull())
        return;
    m_picture.scroll(device.x(), device.y(), m_picture.rect());
    m_marked.translate(shift);
    m_marked |= QRegion(area()).subtracted(QRegion(area().translated(shift)));
    m_marked &= QRegion(area());
}

void LinkCache::invalidate(const QRect &r)
{
    const QRect inside = r & area();
    if (!inside.isEmpty())
        m_marked |= inside;
}

void LinkCache::invalidateAll()
{
    m_marked = QRegion(area());
}

QRegion LinkCache::takeMarked()
{
    QRegion taken;
    taken.swap(m_marked);
    return taken;
}
