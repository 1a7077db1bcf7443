#include "canvas/flowexport.h"

#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramtextitem.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QSet>
#include <QStyleOptionGraphicsItem>
#include <QSvgGenerator>

#include <cmath>

namespace flowexport {

namespace {

bool drawnKind(const QGraphicsItem *item)
{
    const int t = item->type();
    return t == DiagramItem::Type || t == Arrow::Type || t == DiagramTextItem::Type;
}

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
    explicit SelectionHidden(const QList<QGraphicsItem *> &items)
    {
        for (QGraphicsItem *item : items) {
            if (!item->isSelected())
                continue;
            if (m_scene == nullptr) {
                m_scene = item->scene();
                m_wasBlocked = m_scene->blockSignals(true);
            }
            m_hidden.append(item);
            item->setSelected(false);
        }
    }
    ~SelectionHidden()
    {
        for (QGraphicsItem *item : qAsConst(m_hidden))
            item->setSelected(true);
        if (m_scene != nullptr)
            m_scene->blockSignals(m_wasBlocked);
    }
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
    option.state = item->isEnabled() ? QStyle::State_Enabled : QStyle::State_None;
    option.exposedRect = item->boundingRect();
    option.rect = option.exposedRect.toAlignedRect();
    if (item->scene() != nullptr)
        option.palette = item->scene()->palette();
    painter->save();
    painter->setTransform(item->sceneTransform() * base, false);
    painter->setOpacity(item->effectiveOpacity());
    item->paint(painter, &option, nullptr);
    painter->restore();
}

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

QString groupAttributes(QGraphicsItem *item)
{
    QString attrs = QStringLiteral(" class=\"%1\"").arg(QLatin1String(groupClass(item)));
    if (item->type() == DiagramItem::Type) {
        attrs += QStringLiteral(" data-id=\"%1\"")
                     .arg(static_cast<DiagramItem *>(item)->nodeId().toHtmlEscaped());
    } else if (item->type() == Arrow::Type) {
        const auto *link = static_cast<Arrow *>(item);
        attrs += QStringLiteral(" data-source=\"%1\" data-target=\"%2\"")
                     .arg(link->sourceNode()->nodeId().toHtmlEscaped(),
                          link->targetNode()->nodeId().toHtmlEscaped());
    }
    return attrs;
}

// What the SVG writer draws for one item: the document's content without its header, title and
// closing tag.
QByteArray svgBody(QGraphicsItem *item, const QTransform &base, const QSize &size)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    {
        QPainter painter(&generator);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        paintItem(&painter, item, base);
    }
    const QByteArray &text = buffer.data();
    const int defsEnd = text.indexOf("</defs>");
    const int from = defsEnd < 0 ? text.indexOf("</desc>") : defsEnd + 7;
    const int to = text.lastIndexOf("</svg>");
    if (from < 0 || to < from)
        return QByteArray();
    return text.mid(from, to - from).trimmed();
}

} // namespace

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
    QSet<const QGraphicsItem *> selectedNodes;
    if (selectionOnly) {
        for (QGraphicsItem *item : scene->selectedItems())
            if (item->type() == DiagramItem::Type)
                selectedNodes.insert(item);
    }
    for (QGraphicsItem *item : scene->items(Qt::AscendingOrder)) {
        if (!drawnKind(item) || !item->isVisible())
            continue;
        if (selectionOnly && !item->isSelected()) {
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
    if (bounds.isNull())
        return bounds;
    return bounds.adjusted(-kBorder, -kBorder, kBorder, kBorder);
}

QSize pixelSize(const QRectF &area, qreal scale)
{
    return QSize(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale)));
}

void paintItems(QPainter *painter, const QList<QGraphicsItem *> &items, const QRectF &area,
                qreal scale)
{
    const QTransform base = outputTransform(area, scale);
    const SelectionHidden hidden(items);
    for (QGraphicsItem *item : items)
        paintItem(painter, item, base);
}

QImage renderImage(const QList<QGraphicsItem *> &items, const QRectF &area, qreal scale)
{
    const QSize size = pixelSize(area, scale);
    if (size.isEmpty() || qint64(size.width()) * size.height() > kMaxPixels)
        return QImage();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                           | QPainter::SmoothPixmapTransform);
    paintItems(&painter, items, area, scale);
    return image;
}

QByteArray svgText(const QList<QGraphicsItem *> &items, const QRectF &area, qreal scale)
{
    const QSize size = pixelSize(area, scale);
    const QTransform base = outputTransform(area, scale);
    QByteArray out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
    out +=
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                       "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.2\" "
                       "baseProfile=\"tiny\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">\n")
            .arg(size.width())
            .arg(size.height())
            .toUtf8();
    out += "<rect x=\"0\" y=\"0\" width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    const SelectionHidden hidden(items);
    for (QGraphicsItem *item : items) {
        out += "<g" + groupAttributes(item).toUtf8() + ">\n";
        out += svgBody(item, base, size);
        out += "\n</g>\n";
    }
    out += "</svg>\n";
    return out;
}

QString exportFlow(QGraphicsScene *scene, const QString &path, qreal scale, bool selectionOnly)
{
    Format format = Format::Png;
    if (!formatForPath(path, &format))
        return QStringLiteral("只能导出为 .svg 或 .png 文件");
    if (!(scale > 0) || !std::isfinite(scale))
        return QStringLiteral("比例必须大于0");
    const QList<QGraphicsItem *> items = itemsToDraw(scene, selectionOnly);
    const QRectF area = areaOf(items);
    if (items.isEmpty() || area.isNull())
        return selectionOnly ? QStringLiteral("没有选中的内容") : QStringLiteral("流程是空的");
    QByteArray bytes;
    if (format == Format::Svg) {
        bytes = svgText(items, area, scale);
    } else {
        const QImage image = renderImage(items, area, scale);
        if (image.isNull())
            return QStringLiteral("图片太大（%1×%2像素），请选择更小的比例")
                .arg(pixelSize(area, scale).width())
                .arg(pixelSize(area, scale).height());
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return QStringLiteral("无法生成PNG图片");
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString());
    return QString();
}

} // namespace flowexport
