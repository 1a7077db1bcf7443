/*
 * Turns caption text into a layout of fixed width and draws at most two lines of it. Setting a
 * text picks plain or rich layout, cuts the text to a budget of visible characters and line
 * breaks, and fills the layout object of that kind. Rich text is laid out at once; plain text
 * waits for measuring or drawing. The two-line height stored then limits both the reported size
 * and the drawing clip, so a text must be set first.
 */
#include "diagram/captiontext.h"

#include "base/documentaccess.h"
#include "diagram/captionformat.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextFormat>
#include <QTextLayout>
#include <QTextObjectInterface>

#include <cmath>

namespace {

// Bounds on markup kept in a caption; two lines of text need far fewer.
constexpr int kMaxTags = 64;
constexpr int kMaxDepth = 16;
constexpr int kMaxTagLength = 512;
constexpr int kMaxLines = 2;

// Draws images as nothing and sizes them from their width and height, within the caption; it
// takes the place of the framework's handler, which would read the named file.
class EmptyImageHandler : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    explicit EmptyImageHandler(QObject *parent) : QObject(parent) {}

    // A missing or zero size becomes 16. In a document 100 wide, an image 300 wide takes 100; an
    // unset text width is negative, hence the minimum of 1.
    QSizeF intrinsicSize(QTextDocument *doc, int, const QTextFormat &format) override
    {
        const QTextImageFormat image = format.toImageFormat();
        const qreal maxWidth = qMax<qreal>(doc->textWidth(), 1);
        const qreal maxHeight = QFontMetricsF(doc->defaultFont()).height() * kMaxLines;
        const qreal w = image.width() > 0 ? image.width() : 16;
        const qreal h = image.height() > 0 ? image.height() : 16;
        return QSizeF(qBound<qreal>(0, w, maxWidth), qBound<qreal>(0, h, maxHeight));
    }

    void drawObject(QPainter *, const QRectF &, QTextDocument *, int, const QTextFormat &) override
    {
    }
};

// These elements have no closing tag, so counting them as open would raise the depth for good.
// Names must arrive in lower case.
bool isVoidTag(const QString &name)
{
    static const char *const kVoid[] = {"br",   "img",  "hr",  "meta",  "link",   "input", "col",
                                        "area", "base", "wbr", "param", "source", "embed"};
    for (const char *v : kVoid) {
        if (name == QLatin1String(v))
            return true;
    }
    return false;
}

bool breaksLine(const QString &name)
{
    static const char *const kBreaks[] = {"br", "p",  "div", "li", "tr", "h1",        "h2",
                                          "h3", "h4", "h5",  "h6", "hr", "pre",       "table",
                                          "ul", "ol", "dl",  "dt", "dd", "blockquote"};
    for (const char *v : kBreaks) {
        if (name == QLatin1String(v))
            return true;
    }
    return false;
}

// A surrogate pair counts once. The second newline ends the text, so three lines keep two; text
// that captionFormat calls plain holds no newline.
QString cutPlain(const QString &text, int maxVisible)
{
    int lines = 1;
    int i = 0;
    for (int visible = 0; i < text.size() && visible < maxVisible; ++i) {
        if (text.at(i) == QLatin1Char('\n') && ++lines > kMaxLines)
            break;
        if (!text.at(i).isLowSurrogate())
            ++visible;
    }
    // The count can run out between the halves of a pair; the second half is taken as well.
    if (i < text.size() && text.at(i).isLowSurrogate())
        ++i;
    return text.left(i);
}

// Tags and comments cost nothing visible, while an image or entity costs one. Tags still open at
// the cut stay unclosed, which the HTML parser accepts.
QString cutRich(const QString &text, int maxVisible)
{
    QString out;
    out.reserve(qMin(text.size(), maxVisible * 8));
    int visible = 0;
    int lines = 1;
    int tags = 0;
    int depth = 0;
    int droppedOpen = 0; // opened tags left out, whose closing tags go too
    bool lastWasSpace = false;
    int i = 0;
    const int n = text.size();
    while (i < n && visible < maxVisible) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('<')) {
            // Checked before ordinary tags, since a comment may hold a '>' of its own.
            if (QStringView(text).mid(i, 4) == QLatin1String("<!--")) {
                const int end = text.indexOf(QLatin1String("-->"), i + 4);
                if (end < 0)
                    break;
                i = end + 3;
                continue;
            }
            const int end = text.indexOf(QLatin1Char('>'), i + 1);
            if (end < 0)
                break; // an unfinished tag
            const QStringView tag = QStringView(text).mid(i, end - i + 1);
            i = end + 1;
            int p = 1;
            const bool closing = p < tag.size() && tag.at(p) == QLatin1Char('/');
            if (closing)
                ++p;
            int q = p;
            while (q < tag.size() && tag.at(q).isLetterOrNumber())
                ++q;
            const QString name = tag.mid(p, q - p).toString().toLower();
            const bool selfClosing = tag.size() >= 2 && tag.at(tag.size() - 2) == QLatin1Char('/');
            const bool opens = !closing && !selfClosing && !isVoidTag(name);
            // Closing tags are paired by count, not by name. Those of dropped tags go first; the
            // rest are kept while a kept tag is open, so depth stays at zero or above.
            if (closing) {
                if (droppedOpen > 0) {
                    --droppedOpen;
                    continue;
                }
                if (depth > 0) {
                    --depth;
                    out.append(tag.data(), int(tag.size()));
                }
                continue;
            }
            // Comes before line counting, so a dropped br starts no line. With sixteen tags open,
            // another b tag and its closing tag go, but the text between stays.
            if (tags >= kMaxTags || tag.size() > kMaxTagLength || (opens && depth >= kMaxDepth)) {
                if (opens)
                    ++droppedOpen;
                continue;
            }
            // A block opened before any text starts the first line rather than a new one.
            const bool newLine = name == QLatin1String("br") || (breaksLine(name) && visible > 0);
            // The tag that would start a third line ends the text: of three p blocks holding a, b
            // and c, a and b remain.
            if (newLine && ++lines > kMaxLines)
                break;
            ++tags;
            if (opens)
                ++depth;
            if (name == QLatin1String("img"))
                ++visible;
            out.append(tag.data(), int(tag.size()));
            continue;
        }
        // A named or numeric entity of bounded length is copied whole and counts as one character,
        // as with the six units of an nbsp entity. Without the ';' just the '&' is copied and the
        // rest is read as text.
        if (c == QLatin1Char('&')) {
            int end = i + 1;
            while (end < n && end - i <= 10 && text.at(end).isLetterOrNumber())
                ++end;
            if (end < n && text.at(end) == QLatin1Char('#'))
                ++end;
            while (end < n && end - i <= 10 && text.at(end).isLetterOrNumber())
                ++end;
            const int length = end < n && text.at(end) == QLatin1Char(';') ? end - i + 1 : 1;
            out.append(text.constData() + i, length);
            i += length;
            ++visible;
            lastWasSpace = false;
            continue;
        }
        // White space collapses to one blank when laid out.
        const bool space = c.isSpace();
        // Later blanks of a run are copied but not counted: a, three blanks and b cost three.
        if (!(space && lastWasSpace) && !c.isLowSurrogate())
            ++visible;
        lastWasSpace = space;
        out += c;
        ++i;
    }
    if (i < n && i > 0 && text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate())
        out += text.at(i);
    return out;
}

} // namespace

CaptionDocument::CaptionDocument(QObject *parent) : QTextDocument(parent)
{
    // Replaces the default image handler on this layout; another layout would need its own
    // registration. The document, as parent, deletes the handler.
    documentLayout()->registerHandler(QTextFormat::ImageObject, new EmptyImageHandler(this));
}

// The base class is not called, as it would read local files; an invalid value means no resource.
QVariant CaptionDocument::loadResource(int, const QUrl &)
{
    return QVariant();
}

// A width of 100 gives 50 characters a line and 100 in all; a width of zero still allows 2.
QString CaptionText::cut(const QString &text, Qt::TextFormat format, qreal width)
{
    // Two characters to the pixel pair: narrower glyphs than that are not readable at a caption's
    // size, so two lines of the width never show more.
    const int perLine = qMax(1, int(std::ceil(width / 2)));
    const int maxVisible = perLine * kMaxLines;
    return format == Qt::PlainText ? cutPlain(text, maxVisible) : cutRich(text, maxVisible);
}

// The font is rebuilt when the display scale differs from the last call's: a scale of 1.5 gives 6
// points.
QFont CaptionText::labelFont()
{
    static double scale = 0;
    static QFont font;
    const double now = currentDisplayScale();
    if (now != scale) {
        scale = now;
        font = QFont();
        font.setPointSizeF(9.0 / now);
    }
    return font;
}

CaptionText::CaptionText(qreal width, Qt::Alignment alignment)
    : m_width(width), m_alignment(alignment), m_font(labelFont())
{
}

CaptionText::~CaptionText() = default;

void CaptionText::setText(const QString &text, const QFont &font)
{
    // The flag lets the first call through even when text and font equal the initial members.
    if (m_laidOut && text == m_source && font == m_font)
        return;
    m_source = text;
    m_font = font;
    m_laidOut = true;
    const Qt::TextFormat format = captionFormat(text);
    const QString shown = cut(text, format, m_width);
    m_rich = format == Qt::RichText;
    // One kind of layout is held at a time. Width and alignment are fixed at construction, so a
    // kept static text needs just its new string.
    if (!m_rich) {
        m_document.reset();
        if (!m_plain) {
            m_plain = std::make_unique<QStaticText>();
            m_plain->setTextWidth(m_width);
            m_plain->setTextOption(QTextOption(m_alignment));
            m_plain->setTextFormat(Qt::PlainText);
        }
        m_plain->setText(shown);
        // Laid out when first drawn or measured: drawing lays the text out again for the
        // painter's font and transform, so a layout made here would mostly be thrown away.
        m_plainMeasured = false;
        m_shownHeight = QFontMetricsF(font).lineSpacing() * kMaxLines;
        return;
    }
    m_plain.reset();
    if (!m_document)
        m_document = std::make_unique<CaptionDocument>();
    // These settings come before the HTML, so that layout and image bounds use the caption's font
    // and width.
    m_document->setDefaultFont(font);
    m_document->setDefaultTextOption(QTextOption(m_alignment));
    m_document->setDocumentMargin(0);
    m_document->setTextWidth(m_width);
    m_document->setHtml(shown);

    // The bottom of the second line.
    m_shownHeight = 0;
    int lines = 0;
    QAbstractTextDocumentLayout *layout = m_document->documentLayout();
    // The line count runs on across blocks: after a one-line paragraph, a longer one adds just its
    // first line. Line rectangles are relative to their block, hence the added top.
    for (QTextBlock b = m_document->begin(); b.isValid() && lines < kMaxLines; b = b.next()) {
        const QRectF blockRect = layout->blockBoundingRect(b);
        const QTextLayout *tl = b.layout();
        for (int k = 0; tl != nullptr && k < tl->lineCount() && lines < kMaxLines; ++k, ++lines)
            m_shownHeight = qMax(m_shownHeight, blockRect.top() + tl->lineAt(k).rect().bottom());
    }
}

QSizeF CaptionText::size() const
{
    if (m_rich && m_document)
        return QSizeF(m_width, qMin(m_document->size().height(), m_shownHeight));
    if (!m_plain)
        return QSizeF(m_width, 0);
    // A static text holds no font of its own, so it is measured with the one draw sets. The result
    // serves until setText clears the flag.
    if (!m_plainMeasured) {
        m_plain->prepare(QTransform(), m_font);
        m_plainMeasured = true;
    }
    return QSizeF(m_width, qMin(m_plain->size().height(), m_shownHeight));
}

void CaptionText::draw(QPainter *painter, const QPointF &topLeft)
{
    if (!m_laidOut)
        return;
    painter->save();
    // Cuts off what lies below the second line; intersecting keeps a clip the caller has already
    // set.
    painter->setClipRect(QRectF(topLeft, QSizeF(m_width, m_shownHeight)), Qt::IntersectClip);
    if (m_rich && m_document) {
        // The document draws from its own origin and takes its text colour from the palette, not
        // the pen.
        painter->translate(topLeft);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, painter->pen().color());
        context.clip = QRectF(0, 0, m_width, m_shownHeight);
        m_document->documentLayout()->draw(painter, context);
    } else {
        painter->setFont(m_font);
        if (m_plain)
            painter->drawStaticText(topLeft, *m_plain);
    }
    painter->restore();
}

#include "captiontext.moc"
