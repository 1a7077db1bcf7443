#pragma once
// The caption of a node or a link: rich text of the script, laid out at a fixed width. A script
// comes from anywhere, so a caption neither loads what its markup names (images, style sheets:
// no file is opened, nothing is fetched) nor costs more than the two lines it has room for: the
// text is cut to what two lines can show before it is laid out, and only two lines are drawn.

#include <QFont>
#include <QSizeF>
#include <QStaticText>
#include <QString>
#include <QTextDocument>

#include <memory>

class QPainter;

// A text document that loads no resource its markup names and draws images as empty boxes of
// bounded size (the framework's image handler reads files named by the markup on its own).
class CaptionDocument : public QTextDocument
{
    Q_OBJECT

public:
    explicit CaptionDocument(QObject *parent = nullptr);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

class CaptionText
{
public:
    CaptionText(qreal width, Qt::Alignment alignment);
    ~CaptionText();
    CaptionText(const CaptionText &) = delete;
    CaptionText &operator=(const CaptionText &) = delete;

    // Takes text in font, laid out when next drawn or measured; the same text and font again
    // cost nothing.
    void setText(const QString &text, const QFont &font);
    QString text() const { return m_source; }
    // Draws with the painter's pen colour as the text colour; the painter's state is kept.
    void draw(QPainter *painter, const QPointF &topLeft);
    // The size of what is drawn, at most two lines high.
    QSizeF size() const;

    // The first part of text that two lines of width can show: at most two visible characters
    // per pixel pair of a line, at most two line breaks, and for rich text a bounded number of
    // tags and a bounded nesting depth. Markup cut off is dropped, not shown as text.
    static QString cut(const QString &text, Qt::TextFormat format, qreal width);

    // The font of node and link labels, point size 9 divided by the display scale. Every copy
    // shares one font, so a large diagram does not hold one per item.
    static QFont labelFont();

private:
    qreal m_width;
    Qt::Alignment m_alignment;
    QString m_source;
    QFont m_font;
    bool m_laidOut = false;
    bool m_rich = false;
    std::unique_ptr<QStaticText> m_plain; // only once there is plain text to show
    mutable bool m_plainMeasured = false; // laid out for size() since its text was set
    std::unique_ptr<CaptionDocument> m_document;
    qreal m_shownHeight = 0; // height of the first two lines
};
