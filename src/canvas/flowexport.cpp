/*
 * Draws a flow's nodes, links and notes as a PNG image or SVG text and writes the result to a
 * file. exportFlow runs the steps in order: the format from the suffix, the items, their area, the
 * size check, the picture in memory, then the write. Both formats paint each item through
 * paintItem with the same transform and differ in the paint device beneath the painter. For SVG,
 * svgText and the device's engine append to one byte array, so the order of the calls is the order
 * of the text. Refusals and failures come back as a message for the user, and an empty string
 * means success.
 */
#include "canvas/flowexport.h"

#include "base/writeerror.h"
#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramtextitem.h"
#include "model/replacefile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QStyleOptionGraphicsItem>
#include <QTextItem>

#include <cerrno>
#include <charconv>
#include <cmath>

namespace flowexport {

namespace {

// type() is compared exactly, so an item with any other type number stays out of the picture. A
// new kind has to be added here and given its class name in groupClass.
bool drawnKind(const QGraphicsItem *item)
{
    const int t = item->type();
    return t == DiagramItem::Type || t == Arrow::Type || t == DiagramTextItem::Type;
}

// The move applies to a point first and the scaling second. With an area starting at (-20, 10) and
// a scale of 2, the scene point (30, 15) lands on pixel (100, 10).
QTransform outputTransform(const QRectF &area, qreal scale)
{
    return QTransform().scale(scale, scale).translate(-area.left(), -area.top());
}

// Takes the selection off the items while a picture of them is drawn (nodes and links colour
// themselves when selected) and puts it back; the scene's signals stay quiet meanwhile, so the
// property tree and the panels that follow the selection see nothing of it.
class SelectionHidden
{
public:
    // The items are expected to share one scene, as its signals are blocked once, at the first
    // selected item. With nothing selected the scene is not touched at all.
    explicit SelectionHidden(const QList<QGraphicsItem *> &items)
    {
        for (QGraphicsItem *item : items) {
            if (!item->isSelected())
                continue;
            if (m_scene == nullptr) {
                m_scene = item->scene();
                // The earlier state is kept because a caller may have blocked the signals already;
                // the destructor must not switch them on in that case.
                m_wasBlocked = m_scene->blockSignals(true);
            }
            // Noted down so that the destructor selects again just what was selected before, not
            // the whole list.
            m_hidden.append(item);
            item->setSelected(false);
        }
    }
    ~SelectionHidden()
    {
        // The selection goes back before the signals are released; the other way round, each
        // setSelected could announce a selection change.
        for (QGraphicsItem *item : qAsConst(m_hidden))
            item->setSelected(true);
        if (m_scene != nullptr)
            m_scene->blockSignals(m_wasBlocked);
    }
    // A copy would restore the selection a second time, possibly after the user has changed it.
    SelectionHidden(const SelectionHidden &) = delete;
    SelectionHidden &operator=(const SelectionHidden &) = delete;

private:
    QGraphicsScene *m_scene = nullptr; // not owned
    bool m_wasBlocked = false;
    QList<QGraphicsItem *> m_hidden;
};

// One item painted as the scene paints it, without the marks of focus or hovering.
void paintItem(QPainter *painter, QGraphicsItem *item, const QTransform &base)
{
    QStyleOptionGraphicsItem option;
    // The state holds nothing but the enabled flag, so a paint() that looks at the option for
    // selection, focus or hovering finds none of them.
    option.state = item->isEnabled() ? QStyle::State_Enabled : QStyle::State_None;
    // The whole item counts as exposed, so one that paints just its exposed part still comes out
    // complete.
    option.exposedRect = item->boundingRect();
    option.rect = option.exposedRect.toAlignedRect();
    if (item->scene() != nullptr)
        option.palette = item->scene()->palette();
    // What paint() does to pen, brush, clip or transform ends at the restore() below and does not
    // leak into the next item.
    painter->save();
    // Item coordinates go to the scene first and from there to picture pixels, hence this order of
    // factors. The false replaces the painter's transform instead of adding to it.
    painter->setTransform(item->sceneTransform() * base, false);
    // The effective opacity includes what the item takes over from its parents, which matters
    // because each item is painted here by itself and not through its parent.
    painter->setOpacity(item->effectiveOpacity());
    item->paint(painter, &option, nullptr);
    painter->restore();
}

// The default is right for lists from itemsToDraw, since drawnKind lets a single further kind
// through besides nodes and links.
const char *groupClass(const QGraphicsItem *item)
{
    switch (item->type()) {
    case DiagramItem::Type:
        return "node";
    case Arrow::Type:
        return "link";
    default:
        return "note";
    }
}

// Text as XML character data or an attribute value. Ids, captions and notes may hold any
// character, and XML 1.0 has no form at all for most control characters (a reader stops at the
// first one), so those become U+FFFD; tab, line feed and carriage return are written as
// references, which an attribute value keeps as they are.
void putEscaped(QByteArray *out, const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    // Going by code points keeps a character beyond U+FFFF in one piece; its two UTF-16 halves
    // would each fail the range test below.
    for (uint c : text.toUcs4()) {
        switch (c) {
        case '&':
            escaped += QLatin1String("&amp;");
            break;
        case '<':
            escaped += QLatin1String("&lt;");
            break;
        case '>':
            escaped += QLatin1String("&gt;");
            break;
        case '"':
            escaped += QLatin1String("&quot;");
            break;
        case '\t':
            escaped += QLatin1String("&#9;");
            break;
        case '\n':
            escaped += QLatin1String("&#10;");
            break;
        case '\r':
            escaped += QLatin1String("&#13;");
            break;
        default: {
            // These ranges leave out the control characters, the surrogates and U+FFFE and U+FFFF.
            // A vertical tab (0x0b) is replaced, while 0x1f600 passes through the last range.
            const bool allowed = (c >= 0x20 && c < 0xd800) || (c >= 0xe000 && c < 0xfffe)
                                 || (c >= 0x10000 && c <= 0x10ffff);
            const char32_t one = allowed ? char32_t(c) : char32_t(0xfffd);
            escaped += QString::fromUcs4(&one, 1);
        }
        }
    }
    out->append(escaped.toUtf8());
}

// The result starts with a space, so it can follow the tag name directly. A link from a to b
// gives: class="link" data-source="a" data-target="b". Both ends of a link are dereferenced, so it
// must have a source and a target node.
QByteArray groupAttributes(QGraphicsItem *item)
{
    QByteArray attrs = QByteArray(" class=\"") + groupClass(item) + '"';
    if (item->type() == DiagramItem::Type) {
        attrs += " data-id=\"";
        putEscaped(&attrs, static_cast<DiagramItem *>(item)->nodeId());
        attrs += '"';
    } else if (item->type() == Arrow::Type) {
        const auto *link = static_cast<Arrow *>(item);
        attrs += " data-source=\"";
        putEscaped(&attrs, link->sourceNode()->nodeId());
        attrs += "\" data-target=\"";
        putEscaped(&attrs, link->targetNode()->nodeId());
        attrs += '"';
    }
    return attrs;
}

// --- the SVG writer -----------------------------------------------------------------------------
//
// A paint device whose engine writes each thing drawn as one SVG element straight into the text:
// one writer for the whole picture, so the items' groups go in between. Points are mapped to the
// picture's pixels here and written with at most two decimals; an element carries only what
// differs from the SVG defaults (and the root's font). Text is written as text.

// A number with at most two decimals, without trailing zeros.
void putNumber(QByteArray *out, qreal x)
{
    char buffer[32];
    // The rounding comes first so that a tiny negative value such as -0.001, which rounds to minus
    // zero, is caught by the test for 0 and written as "0" rather than "-0".
    const double rounded = std::round(x * 100) / 100;
    // std::to_chars ignores the locale, so the decimal sign is a point everywhere, as SVG
    // requires.
    auto r = std::to_chars(buffer, buffer + sizeof buffer, rounded == 0 ? 0.0 : rounded,
                           std::chars_format::fixed, 2);
    char *end = r.ptr;
    // With two decimals written there is a point to stop at, so zeros of the whole part survive:
    // "100.00" becomes "100." and then "100", and "12.50" becomes "12.5".
    while (end > buffer && end[-1] == '0')
        --end;
    if (end > buffer && end[-1] == '.')
        --end;
    out->append(buffer, int(end - buffer));
}

void putPoint(QByteArray *out, const QPointF &p)
{
    putNumber(out, p.x());
    out->append(',');
    putNumber(out, p.y());
}

// Writes the attribute as #rrggbb and, for a colour that is not opaque, a second one with
// "-opacity" added to the name, so the name must be one that has such a partner, like fill or
// stroke. Red 255, green 128, blue 0 gives #ff8000; an alpha of 128 adds an opacity of 0.5.
void putColor(QByteArray *out, const char *attribute, const QColor &c)
{
    static const char hex[] = "0123456789abcdef";
    char text[8] = {'#'};
    const int parts[3] = {c.red(), c.green(), c.blue()};
    for (int i = 0; i < 3; ++i) {
        text[1 + 2 * i] = hex[parts[i] >> 4];
        text[2 + 2 * i] = hex[parts[i] & 15];
    }
    out->append(' ').append(attribute).append("=\"").append(text, 7).append('"');
    if (c.alpha() != 255) {
        out->append(' ').append(attribute).append("-opacity=\"");
        putNumber(out, c.alphaF());
        out->append('"');
    }
}

void putRect(QByteArray *out, const QRectF &r)
{
    out->append(" x=\"");
    putNumber(out, r.x());
    out->append("\" y=\"");
    putNumber(out, r.y());
    out->append("\" width=\"");
    putNumber(out, r.width());
    out->append("\" height=\"");
    putNumber(out, r.height());
    out->append('"');
}

// The painter reports changed state through updateState, and the draw calls combine what was kept
// from it with their own geometry. There are two ways of writing: in plain mode the points are
// mapped to pixels here, otherwise they stay in the item's units and the element carries the
// matrix.
class SvgEngine : public QPaintEngine
{
public:
    SvgEngine(QByteArray *out, const QString &rootFamily, int dpi)
        : QPaintEngine(PaintEngineFeatures(AllFeatures) & ~PatternBrush & ~PerspectiveTransform
                       & ~ConicalGradientFill & ~PorterDuff),
          m_out(out), m_rootFamily(rootFamily), m_dpi(dpi)
    {
    }

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::SVG; }

    void updateState(const QPaintEngineState &state) override
    {
        // A state object describes just what changed since the last call, so fields without their
        // dirty flag must keep their old values.
        const DirtyFlags dirty = state.state();
        if (dirty & DirtyTransform) {
            m_transform = state.transform();
            // Scale and move only: points are mapped here, lengths scaled by one factor.
            m_plain = m_transform.type() <= QTransform::TxScale
                      && qFuzzyCompare(std::abs(m_transform.m11()), std::abs(m_transform.m22()));
        }
        if (dirty & DirtyPen)
            m_pen = state.pen();
        if (dirty & DirtyBrush)
            m_brush = state.brush();
        if (dirty & DirtyOpacity)
            m_opacity = state.opacity();
        if (dirty & DirtyClipEnabled)
            m_clipEnabled = state.isClipEnabled();
        // This has to come after the transform is taken over, because clipTo maps the clip with
        // m_transform. A clip is kept as the bounding rectangle of its path.
        if (dirty & DirtyClipPath)
            clipTo(state.clipOperation(), state.clipPath().boundingRect());
        if (dirty & DirtyClipRegion)
            clipTo(state.clipOperation(), state.clipRegion().boundingRect());
    }

    void drawPath(const QPainterPath &path) override
    {
        // A Bézier curve arrives as one CurveToElement and two data elements, which together give
        // the form "C1,2 3,4 5,6".
        QByteArray d;
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            switch (e.type) {
            case QPainterPath::MoveToElement:
                d.append('M');
                break;
            case QPainterPath::LineToElement:
                d.append('L');
                break;
            case QPainterPath::CurveToElement:
                d.append('C');
                break;
            case QPainterPath::CurveToDataElement:
                d.append(' ');
                break;
            }
            putPoint(&d, map(QPointF(e.x, e.y)));
        }
        // The bounds go along unmapped; shape() maps them itself.
        shape(d, path.boundingRect(), path.fillRule() == Qt::OddEvenFill, true);
    }

    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        if (count < 2)
            return;
        QByteArray d;
        QRectF bounds(points[0], QSizeF(0, 0));
        for (int i = 0; i < count; ++i) {
            d.append(i == 0 ? 'M' : 'L');
            putPoint(&d, map(points[i]));
            bounds |= QRectF(points[i], QSizeF(0, 0));
        }
        // A polyline stays open and unfilled. The other modes are closed, and those besides
        // OddEvenMode rely on SVG's default fill rule, nonzero.
        const bool filled = mode != PolylineMode;
        if (filled)
            d.append('Z');
        shape(d, bounds, mode == OddEvenMode, filled);
    }

    // Converted to floating point so that both overloads share one way of writing.
    void drawPolygon(const QPoint *points, int count, PolygonDrawMode mode) override
    {
        QVector<QPointF> p(count);
        for (int i = 0; i < count; ++i)
            p[i] = points[i];
        drawPolygon(p.constData(), count, mode);
    }

    // Line after line as one path; a line that starts where the one before ended continues it.
    void drawLines(const QLineF *lines, int count) override
    {
        if (count <= 0)
            return;
        QByteArray d;
        QRectF bounds;
        QPointF end;
        for (int i = 0; i < count; ++i) {
            // The points are compared before mapping, in the painter's units. Unscaled, the lines
            // (0,0)-(10,0), (10,0)-(10,5) and (20,0)-(30,0) become M0,0L10,0L10,5M20,0L30,0.
            if (i == 0 || lines[i].p1() != end) {
                d.append('M');
                putPoint(&d, map(lines[i].p1()));
            }
            d.append('L');
            putPoint(&d, map(lines[i].p2()));
            end = lines[i].p2();
            // A line whose ends coincide would give a null rectangle, which the union of QRectF
            // ignores; the tiny addition makes it count.
            bounds |= QRectF(lines[i].p1(), lines[i].p2()).normalized().adjusted(0, 0, 1e-9, 1e-9);
        }
        shape(d, bounds, false, false);
    }

    void drawLines(const QLine *lines, int count) override
    {
        QVector<QLineF> l(count);
        for (int i = 0; i < count; ++i)
            l[i] = lines[i];
        drawLines(l.constData(), count);
    }

    void drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &sr) override
    {
        const QRectF out = mapRect(r);
        // Tested before the encoding, so a pixmap that is clipped away costs nothing and adds
        // nothing to the file.
        if (!visible(out))
            return;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // Just the part named by sr is encoded, and it goes into the text as base64, so the SVG
        // needs no picture files beside it.
        pm.copy(sr.toAlignedRect()).save(&buffer, "PNG");
        m_out->append("<image");
        putRect(m_out, out);
        // The target may have other proportions than the source, and QPainter stretches to fit;
        // without "none" a viewer would keep the ratio and leave gaps.
        m_out->append(" preserveAspectRatio=\"none\" xlink:href=\"data:image/png;base64,");
        m_out->append(png.toBase64());
        m_out->append('"');
        putClip(out);
        m_out->append("/>\n");
    }

    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        const QString text = item.text();
        if (text.isEmpty())
            return;
        // p is the start of the baseline, which is also what SVG's x and y mean, so it is written
        // as it is. The box for the clip test begins one ascent higher: a baseline at 50 with
        // ascent 12 and descent 3 covers 38 to 53.
        const QRectF box(p.x(), p.y() - item.ascent(), item.width(),
                         item.ascent() + item.descent());
        const QRectF out = mapRect(box);
        if (!visible(out))
            return;
        const QFont font = item.font();
        // A font set in points reports no pixel size, so it is worked out from the resolution: 9
        // points at 96 dpi are 12 pixels.
        const qreal pixels =
            font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * m_dpi / 72.0;
        m_out->append("<text x=\"");
        const QPointF at = m_plain ? map(p) : p;
        putNumber(m_out, at.x());
        m_out->append("\" y=\"");
        putNumber(m_out, at.y());
        m_out->append("\" font-size=\"");
        // In plain mode the scale has to go into the font size, as no matrix is written: 12 pixels
        // at scale 2 become 24. Under a matrix the viewer does the scaling.
        putNumber(m_out, m_plain ? pixels * std::abs(m_transform.m11()) : pixels);
        m_out->append('"');
        // The group around all items names the root family, so text in that font inherits it.
        if (font.family() != m_rootFamily) {
            m_out->append(" font-family=\"");
            putEscaped(m_out, font.family());
            m_out->append('"');
        }
        // Weights between normal and bold all become 600; normal and lighter ones write nothing.
        if (font.weight() > QFont::Normal)
            m_out->append(font.weight() >= QFont::Bold ? " font-weight=\"bold\""
                                                       : " font-weight=\"600\"");
        if (font.italic())
            m_out->append(" font-style=\"italic\"");
        // QPainter draws text with the pen, so its colour becomes the fill. Opaque black is SVG's
        // default and is left out.
        const QColor color = m_pen.color();
        if (color != Qt::black)
            putColor(m_out, "fill", color);
        putCommon(out);
        // By default a viewer trims spaces at the ends and joins runs of them, so just the texts
        // this would change ask to be preserved.
        if (text.startsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(' '))
            || text.contains(QLatin1String("  ")))
            m_out->append(" xml:space=\"preserve\"");
        m_out->append('>');
        putEscaped(m_out, text);
        m_out->append("</text>\n");
    }

private:
    // Outside plain mode points pass through unchanged, because the matrix written with the
    // element maps them.
    QPointF map(const QPointF &p) const { return m_plain ? m_transform.map(p) : p; }
    // Maps in both modes, so clip and visibility are compared in picture pixels even where the
    // points are not.
    QRectF mapRect(const QRectF &r) const { return m_transform.mapRect(r); }

    // An intersection without an earlier clip simply sets one. Clipping 0 to 100 by 50 to 150
    // leaves 50 to 100 on that axis. Clips that do not meet leave an empty rectangle with
    // m_hasClip still set, which hides everything until the clip is replaced or dropped.
    void clipTo(Qt::ClipOperation op, const QRectF &logical)
    {
        const QRectF r = mapRect(logical);
        if (op == Qt::NoClip) {
            m_hasClip = false;
        } else if (op == Qt::IntersectClip && m_hasClip) {
            m_clip &= r;
        } else {
            m_clip = r;
            m_hasClip = true;
        }
    }

    // The enabled flag is separate from the rectangle, so clipping can be switched off and on
    // again without losing it.
    bool clipped() const { return m_hasClip && m_clipEnabled; }

    // False for what the clip hides entirely.
    bool visible(const QRectF &out) const
    {
        return !clipped() || m_clip.intersects(out) || (out.isEmpty() && m_clip.contains(out));
    }

    // A clip path for the current clip, defined where it is first needed; only what reaches out
    // of it asks for one.
    void putClip(const QRectF &out)
    {
        if (!clipped() || m_clip.contains(out))
            return;
        if (m_clipId == 0 || m_definedClip != m_clip) {
            ++m_clipCount;
            m_clipId = m_clipCount;
            m_definedClip = m_clip;
            m_out->append("<clipPath id=\"c")
                .append(QByteArray::number(m_clipId))
                .append("\"><rect");
            putRect(m_out, m_clip);
            m_out->append("/></clipPath>\n");
        }
        m_out->append(" clip-path=\"url(#c").append(QByteArray::number(m_clipId)).append(")\"");
    }

    void putCommon(const QRectF &out)
    {
        if (!m_plain) {
            m_out->append(" transform=\"matrix(");
            // SVG's matrix takes its six values in this order; a quarter turn, with m12 = 1 and
            // m21 = -1, begins 0,1,-1,0.
            const qreal m[6] = {m_transform.m11(), m_transform.m12(), m_transform.m21(),
                                m_transform.m22(), m_transform.dx(),  m_transform.dy()};
            for (int i = 0; i < 6; ++i) {
                if (i)
                    m_out->append(',');
                putNumber(m_out, m[i]);
            }
            m_out->append(")\"");
        }
        if (m_opacity < 1) {
            m_out->append(" opacity=\"");
            putNumber(m_out, m_opacity);
            m_out->append('"');
        }
        putClip(out);
    }

    // One path element: d in picture pixels (or in the item's units under a transform), bounds in
    // the painter's units.
    void shape(const QByteArray &d, const QRectF &bounds, bool oddEven, bool fillable)
    {
        // Lines and polylines come with fillable false, so a brush left over in the painter does
        // not fill them.
        const bool fill = fillable && m_brush.style() != Qt::NoBrush;
        const bool stroke = m_pen.style() != Qt::NoPen;
        if (!fill && !stroke)
            return;
        // Qt draws a pen of width 0 one pixel wide, so it counts as 1 here.
        const qreal penWidth = stroke ? (m_pen.widthF() > 0 ? m_pen.widthF() : 1) : 0;
        const bool cosmetic = m_pen.isCosmetic() || m_pen.widthF() == 0;
        const qreal scale = m_plain ? std::abs(m_transform.m11()) : 1;
        // A cosmetic pen keeps its width at every scale, others grow with the picture: at scale 3
        // a pen of 2 becomes 6, a cosmetic one stays 2.
        const qreal width = cosmetic ? penWidth : penWidth * scale;
        QRectF out = mapRect(bounds);
        // Half of the stroke lies outside the outline, so a width of 6 widens the box by 3 on each
        // side before the clip test.
        out.adjust(-width / 2, -width / 2, width / 2, width / 2);
        if (!visible(out))
            return;
        m_out->append("<path d=\"").append(d).append('"');
        if (fill) {
            putColor(m_out, "fill", m_brush.color());
            if (oddEven)
                m_out->append(" fill-rule=\"evenodd\"");
        } else {
            // Must be written out, because SVG fills a path with black when nothing is said.
            m_out->append(" fill=\"none\"");
        }
        if (stroke) {
            putColor(m_out, "stroke", m_pen.color());
            if (width != 1) {
                m_out->append(" stroke-width=\"");
                putNumber(m_out, m_plain || cosmetic ? width : penWidth);
                m_out->append('"');
            }
            // Flat caps and, below, mitred joins match the SVG defaults and are left out.
            if (m_pen.capStyle() == Qt::SquareCap)
                m_out->append(" stroke-linecap=\"square\"");
            else if (m_pen.capStyle() == Qt::RoundCap)
                m_out->append(" stroke-linecap=\"round\"");
            if (m_pen.joinStyle() == Qt::BevelJoin)
                m_out->append(" stroke-linejoin=\"bevel\"");
            else if (m_pen.joinStyle() == Qt::RoundJoin)
                m_out->append(" stroke-linejoin=\"round\"");
            if (m_pen.style() != Qt::SolidLine) {
                m_out->append(" stroke-dasharray=\"");
                const QVector<qreal> pattern = m_pen.dashPattern();
                for (int i = 0; i < pattern.size(); ++i) {
                    if (i)
                        m_out->append(',');
                    // Qt gives dash lengths in units of the pen width, SVG in plain lengths: a
                    // pattern of 4,2 with a width of 2 is written as 8,4.
                    putNumber(m_out, pattern[i] * width);
                }
                m_out->append('"');
            }
        }
        putCommon(out);
        m_out->append("/>\n");
    }

    QByteArray *m_out; // not owned
    QString m_rootFamily;
    int m_dpi;
    QTransform m_transform;
    // True while points are mapped here; false when elements carry a matrix instead.
    bool m_plain = true;
    QPen m_pen;
    QBrush m_brush;
    qreal m_opacity = 1;
    bool m_clipEnabled = true;
    bool m_hasClip = false;
    // In picture pixels, and meaningful while m_hasClip is set.
    QRectF m_clip;
    int m_clipCount = 0;
    int m_clipId = 0;
    QRectF m_definedClip;
};

// The device the writer paints on: the picture's size, and the resolution of the PNG image, so
// text is laid out as it is there.
class SvgDevice : public QPaintDevice
{
public:
    // m_dpi has to be declared before m_engine, since members are initialised in that order and
    // the engine takes the value. The small image is there just to be asked for its resolution.
    SvgDevice(QByteArray *out, const QSize &size, const QString &rootFamily)
        : m_size(size), m_dpi(QImage(1, 1, QImage::Format_ARGB32_Premultiplied).logicalDpiY()),
          m_engine(out, rootFamily, m_dpi)
    {
    }
    // The function is const but must hand out a pointer the painter can write through, hence the
    // mutable engine.
    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            // An inch has 25.4 mm, so 960 pixels at 96 dpi come to 254 mm.
            return int(m_size.width() * 25.4 / m_dpi);
        case PdmHeightMM:
            return int(m_size.height() * 25.4 / m_dpi);
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return m_dpi;
        case PdmDevicePixelRatio:
            return 1;
        // Qt reads this metric as the ratio multiplied by that constant, so the constant alone
        // stands for a ratio of 1.
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
    int m_dpi;
    mutable SvgEngine m_engine;
};

} // namespace

// The last suffix decides, in any case of letters: "flow.v2.PNG" is a PNG. On false, *format is
// left as it was.
bool formatForPath(const QString &path, Format *format)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("svg"))
        *format = Format::Svg;
    else if (suffix == QLatin1String("png"))
        *format = Format::Png;
    else
        return false;
    return true;
}

QList<QGraphicsItem *> itemsToDraw(QGraphicsScene *scene, bool selectionOnly)
{
    QList<QGraphicsItem *> out;
    if (scene == nullptr)
        return out;
    // Collected up front because a link may come before its end nodes in the stacking order walked
    // below.
    QSet<const QGraphicsItem *> selectedNodes;
    if (selectionOnly) {
        for (QGraphicsItem *item : scene->selectedItems())
            if (item->type() == DiagramItem::Type)
                selectedNodes.insert(item);
    }
    // Ascending order puts the bottom item first, so painting the list from front to back covers
    // things as the scene does.
    for (QGraphicsItem *item : scene->items(Qt::AscendingOrder)) {
        if (!drawnKind(item) || !item->isVisible())
            continue;
        if (selectionOnly && !item->isSelected()) {
            // An unselected link comes along when both of its ends are selected. With A and B
            // selected but not C, the link from A to B is drawn and the one from B to C is not. A
            // link that is itself selected is drawn whatever its ends are.
            const auto *link = item->type() == Arrow::Type ? static_cast<Arrow *>(item) : nullptr;
            if (link == nullptr || !selectedNodes.contains(link->sourceNode())
                || !selectedNodes.contains(link->targetNode()))
                continue;
        }
        out.append(item);
    }
    return out;
}

QRectF areaOf(const QList<QGraphicsItem *> &items)
{
    QRectF bounds;
    for (const QGraphicsItem *item : items)
        bounds |= item->sceneBoundingRect();
    // Returned without the border, which would make an empty area look like something to draw;
    // exportFlow tests for null.
    if (bounds.isNull())
        return bounds;
    return bounds.adjusted(-kBorder, -kBorder, kBorder, kBorder);
}

// Rounded up so that a partly covered last pixel is kept: 100.2 at scale 1.5 gives 151. The size
// stays in floating point, so sizeRefusal can judge it before anything is converted to int.
QSizeF pictureSize(const QRectF &area, qreal scale)
{
    return QSizeF(std::ceil(area.width() * scale), std::ceil(area.height() * scale));
}

QString sizeRefusal(Format format, const QSizeF &size)
{
    const double w = size.width();
    const double h = size.height();
    // NaN fails every comparison, so the test is written to let through only what is in range.
    const bool sides = w >= 0 && h >= 0 && w <= kMaxSide && h <= kMaxSide;
    // The pixel limit is for PNG, whose image is held in memory pixel by pixel; SVG text is bound
    // by its sides alone. The product is formed in double, so it cannot overflow an int.
    if (sides && (format == Format::Svg || w * h <= double(kMaxPixels)))
        return QString();
    return QStringLiteral("图片太大（%1×%2像素），请选择更小的比例")
        .arg(QString::number(w, 'f', 0), QString::number(h, 'f', 0));
}

QSize pixelSize(const QRectF &area, qreal scale)
{
    const QSizeF size = pictureSize(area, scale);
    // Asked as SVG to test the sides alone, which must be in range before the conversion to int
    // below. A refused size comes back as an invalid QSize.
    if (!sizeRefusal(Format::Svg, size).isEmpty())
        return QSize();
    return QSize(int(size.width()), int(size.height()));
}

void paintItems(QPainter *painter, const QList<QGraphicsItem *> &items, const QRectF &area,
                qreal scale)
{
    const QTransform base = outputTransform(area, scale);
    // It needs a name to live until the function ends; a temporary would put the selection back
    // before the first item is painted.
    const SelectionHidden hidden(items);
    for (QGraphicsItem *item : items)
        paintItem(painter, item, base);
}

// A null image stands for a refused size, an empty one or a failed allocation, so a caller wanting
// to tell these apart checks the size beforehand, as exportFlow does.
QImage renderImage(const QList<QGraphicsItem *> &items, const QRectF &area, qreal scale)
{
    if (!sizeRefusal(Format::Png, pictureSize(area, scale)).isEmpty())
        return QImage();
    const QSize size = pixelSize(area, scale);
    if (size.isEmpty())
        return QImage();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // QImage reports a failed allocation by being null, and a painter could not begin on it.
    if (image.isNull())
        return image;
    // The memory of a new QImage is uninitialised, so it has to be filled before items are painted
    // over it.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                           | QPainter::SmoothPixmapTransform);
    paintItems(&painter, items, area, scale);
    return image;
}

QByteArray svgText(const QList<QGraphicsItem *> &items, const QRectF &area, qreal scale)
{
    // An empty array means that the size was refused; otherwise there is at least the frame of the
    // document.
    if (!sizeRefusal(Format::Svg, pictureSize(area, scale)).isEmpty())
        return QByteArray();
    const QSize size = pixelSize(area, scale);
    const QTransform base = outputTransform(area, scale);
    // The same family goes to the outer group and to the device. They must agree, since the engine
    // leaves out font-family where it equals this one.
    const QString family = QGuiApplication::font().family();
    QByteArray out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
    out +=
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                       "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.2\" "
                       "baseProfile=\"tiny\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">\n")
            .arg(size.width())
            .arg(size.height())
            .toUtf8();
    // The same white ground that renderImage gives the PNG.
    out += "<rect x=\"0\" y=\"0\" width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    out += "<g font-family=\"" + family.toHtmlEscaped().toUtf8() + "\">\n";
    // Needed here as well, because this function calls paintItem directly and not through
    // paintItems.
    const SelectionHidden hidden(items);
    SvgDevice device(&out, size, family);
    QPainter painter(&device);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    for (QGraphicsItem *item : items) {
        // The engine appends to out while the item is painted, so the opening tag must be in place
        // before the call and the closing tag must follow it.
        out += "<g" + groupAttributes(item) + ">\n";
        paintItem(&painter, item, base);
        out += "</g>\n";
    }
    // Ended while device and out still exist, before the closing tags are added.
    painter.end();
    out += "</g>\n</svg>\n";
    return out;
}

QString exportFlow(QGraphicsScene *scene, const QString &path, qreal scale, bool selectionOnly)
{
    Format format = Format::Png;
    if (!formatForPath(path, &format))
        return QStringLiteral("只能导出为 .svg 或 .png 文件");
    // Written as a negation so that NaN, which is not greater than 0, is refused too; the second
    // test catches infinity.
    if (!(scale > 0) || !std::isfinite(scale))
        return QStringLiteral("比例必须大于0");
    const QList<QGraphicsItem *> items = itemsToDraw(scene, selectionOnly);
    const QRectF area = areaOf(items);
    if (items.isEmpty() || area.isNull())
        return selectionOnly ? QStringLiteral("没有选中的内容") : QStringLiteral("流程是空的");
    // Checked before any drawing so that the message can name the size. A null image further down
    // is then reported as a lack of memory.
    const QString tooLarge = sizeRefusal(format, pictureSize(area, scale));
    if (!tooLarge.isEmpty())
        return tooLarge;
    // The whole picture is made in memory first, so when drawing or encoding fails, the file at
    // path has not been touched.
    QByteArray bytes;
    if (format == Format::Svg) {
        bytes = svgText(items, area, scale);
    } else {
        const QImage image = renderImage(items, area, scale);
        if (image.isNull())
            return QStringLiteral("内存不足，无法生成PNG图片");
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return QStringLiteral("无法生成PNG图片");
    }
    // Written as the script is saved, so a failure names its errno ("磁盘空间不足") rather than
    // what a Qt stream makes of it.
    if (replaceFileBytes(QFile::encodeName(path).constData(), bytes.constData(),
                         size_t(bytes.size()))
        != 0)
        return QStringLiteral("无法写入文件 %1：%2").arg(path, writeErrorReason(errno));
    return QString();
}

} // namespace flowexport
