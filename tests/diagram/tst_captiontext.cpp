// Captions of nodes and links: rich text from the script that loads nothing it names and is cut
// to what two lines show before it is laid out.

#include "diagram/arrow.h"
#include "diagram/captiontext.h"
#include "diagram/diagramitem.h"
#include "model/json.h"
#include "testdocument.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Reports whether anything opened or read a file since the watch began.
class FileWatch
{
public:
    // The file must exist when the watch is made, and whatever wrote it must be done, since its
    // own opening would be reported too.
    explicit FileWatch(const QString &path)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            m_watch = inotify_add_watch(m_fd, path.toLocal8Bit().constData(), IN_OPEN | IN_ACCESS);
    }
    ~FileWatch()
    {
        // Closing the descriptor also ends the watch.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // To be checked before relying on touched, which would also answer false if the watch had
    // failed.
    bool valid() const { return m_fd >= 0 && m_watch >= 0; }
    bool touched() const
    {
        // Returns at once, since the timeout is 0. The event is left unread in the queue, so the
        // answer stays true once something has touched the file.
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
    }

private:
    int m_fd = -1;
    int m_watch = -1;
};

int countOf(const QString &text, const QString &part)
{
    return text.count(part);
}

// The closing part is repeated as it stands, so it must already close one level in the right
// order, as "</td></tr></table>" does.
QString nested(const QString &open, const QString &close, int depth, const QString &inner)
{
    return open.repeated(depth) + inner + close.repeated(depth);
}

} // namespace

class TestCaptionText : public QObject
{
    Q_OBJECT

private slots:
    void namedResourcesNeverOpened_data();
    void namedResourcesNeverOpened();
    void nodeAndLinkCaptionsOpenNothing();

    void cut_data();
    void cut();
    void cutBoundsHostileMarkup_data();
    void cutBoundsHostileMarkup();

    void drawsAtMostTwoLines();
    void captionStillDrawsItsText();
    void layoutFollowsTextAndFont_data();
    void layoutFollowsTextAndFont();
};

// The rows name the same file by different routes: an image source, a table background, a style
// sheet and a CSS background.
void TestCaptionText::namedResourcesNeverOpened_data()
{
    QTest::addColumn<QString>("markup"); // %1 is the path of a real image file
    QTest::newRow("img src path") << "<img src=\"%1\">";
    QTest::newRow("img src file url") << "<img src=\"file://%1\">";
    QTest::newRow("img with size") << "see <img src=\"%1\" width=\"40\" height=\"10\"> here";
    QTest::newRow("table background") << "<table background=\"%1\"><tr><td>x</td></tr></table>";
    QTest::newRow("style sheet link") << "<link rel=\"stylesheet\" href=\"%1\">text";
    QTest::newRow("css background image")
        << "<span style=\"background-image: url(%1)\">text</span>";
}

// The image is a real one, so a caption that loaded what it names would open it.
void TestCaptionText::namedResourcesNeverOpened()
{
    QFETCH(QString, markup);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(path));
    // Starts after the save, which opens the file itself.
    FileWatch watch(path);
    QVERIFY(watch.valid());

    CaptionText caption(98, Qt::AlignCenter);
    caption.setText(markup.arg(path), QFont());
    QImage canvas(200, 100, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // Layout waits for the first draw or measurement, so setting the text alone would prove
    // little; the drawing must happen under the watch.
    caption.draw(&painter, QPointF(0, 0));
    painter.end();
    QVERIFY2(!watch.touched(), "the caption opened the file its markup names");
}

void TestCaptionText::nodeAndLinkCaptionsOpenNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(path));
    const QString markup = QStringLiteral("Yes <img src=\"%1\">").arg(path);

    TestDocument doc("{\"flow\":{}}");
    // Both descriptions are in the flow before the nodes and the link are made, so their captions
    // come from there.
    jo_path_set_string(doc.flow(), "F1.description", markup.toUtf8().constData());
    jo_path_set_string(doc.flow(), "F1.subflow.F2.description", markup.toUtf8().constData());
    QGraphicsScene scene;
    auto *source = new DiagramItem(QStringLiteral("F1"), DiagramItem::Play, nullptr);
    auto *target = new DiagramItem(QStringLiteral("F2"), DiagramItem::Hangup, nullptr);
    scene.addItem(source);
    scene.addItem(target);
    target->setPos(400, 300);
    auto *link = new Arrow(source, target);
    source->attachLink(link);
    target->attachLink(link);
    scene.addItem(link);
    link->refreshLine();
    // The caption keeps the markup unchanged, and no number precedes it because the entry has no
    // priority. This also shows that the picture's path reached the link.
    QCOMPARE(link->caption(), markup);

    FileWatch watch(path);
    QVERIFY(watch.valid());
    QImage canvas(600, 400, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // The area takes in the source node and the middle of the link, the two captions that name the
    // picture.
    scene.render(&painter, QRectF(0, 0, 600, 400), QRectF(-100, -100, 600, 400));
    painter.end();
    QVERIFY2(!watch.touched(), "painting a caption opened the file its markup names");
    doc.lock();
}

// The rows show the limit: as many visible characters as the width has units, on at most two
// lines. At width 60, 500 letters become 60. Tags do not count towards it.
void TestCaptionText::cut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("format");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<QString>("expected");
    const int plain = Qt::PlainText;
    const int rich = Qt::RichText;
    QTest::newRow("short plain kept") << "问候" << plain << 98.0 << "问候";
    QTest::newRow("plain cut at two lines' worth")
        << QString(500, 'x') << plain << 60.0 << QString(60, 'x');
    QTest::newRow("plain third line dropped") << "a\nb\nc" << plain << 98.0 << "a\nb";
    // Each emoji takes two UTF-16 units, so a cut at unit 60 would split the first. It is kept
    // whole and the result has 59 + 2 = 61 units.
    QTest::newRow("plain surrogate pair kept whole")
        << QString(59, 'x') + QString::fromUtf8("😀😀") << plain << 60.0
        << QString(59, 'x') + QString::fromUtf8("😀");
    QTest::newRow("short rich kept")
        << "<b>Yes</b> &amp; no" << rich << 98.0 << "<b>Yes</b> &amp; no";
    // The closing tag lies beyond the cut and is not added again.
    QTest::newRow("rich text cut, tags kept")
        << "<i>" + QString(300, 'y') + "</i>" << rich << 60.0 << "<i>" + QString(60, 'y');
    // An entity is four characters of source but one on screen, so 20 of them, 80 characters, fit
    // a limit of 20.
    QTest::newRow("entity counts once")
        << QString("&lt;").repeated(100) << rich << 20.0 << QString("&lt;").repeated(20);
    // Rich text shows a run of blanks as one, so this counts as three characters and the source
    // passes uncut.
    QTest::newRow("blanks collapse as laid out")
        << "a" + QString(200, ' ') + "b" << rich << 20.0 << "a" + QString(200, ' ') + "b";
    QTest::newRow("third line dropped") << "a<br>b<br>c" << rich << 98.0 << "a<br>b";
    // The third paragraph's opening tag goes as well, so no empty line is begun.
    QTest::newRow("paragraphs count as lines")
        << "<p>a</p><p>b</p><p>c</p>" << rich << 98.0 << "<p>a</p><p>b</p>";
    QTest::newRow("unfinished tag dropped") << "ok <b class=\"x" << rich << 98.0 << "ok ";
    // The tag inside the comment disappears with it and must not be taken as opened.
    QTest::newRow("comment dropped") << "a<!-- <b> -->b" << rich << 98.0 << "ab";
    // Its closing tag is dropped too, or it would be left without an opening one.
    QTest::newRow("too long a tag dropped with its end")
        << "<span title=\"" + QString(600, 'q') + "\">t</span>!" << rich << 98.0 << "t!";
}

void TestCaptionText::cut()
{
    QFETCH(QString, text);
    QFETCH(int, format);
    QFETCH(qreal, width);
    QFETCH(QString, expected);
    QCOMPARE(CaptionText::cut(text, Qt::TextFormat(format), width), expected);
}

void TestCaptionText::cutBoundsHostileMarkup_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("inner");
    QTest::newRow("20000 nested bold") << nested("<b>", "</b>", 20000, "deep") << "deep";
    QTest::newRow("nested tables")
        << nested("<table><tr><td>", "</td></tr></table>", 5000, "t") << "t";
    QTest::newRow("many sibling tags") << QString("<b>x</b>").repeated(20000) << "x";
    // Images add no visible characters, so a limit on text alone would let them all through; the
    // number of tags has to be bounded as well.
    QTest::newRow("many images") << QString("<img src=\"/dev/zero\">").repeated(20000) << "";
}

// Whatever the markup, what is laid out is small: a bounded number of tags, a bounded depth.
void TestCaptionText::cutBoundsHostileMarkup()
{
    QFETCH(QString, text);
    QFETCH(QString, inner);
    const QString out = CaptionText::cut(text, Qt::RichText, 98);
    // The bound is 196 + 38400 = 38596 characters, while the first row alone feeds in 140004.
    QVERIFY2(out.size() < 98 * 2 + 64 * 600, qPrintable(QString::number(out.size())));
    // Counting "<" finds opening and closing tags alike, so taking off the "</" leaves the opening
    // ones: 2 - 1 = 1 for "<b>x</b>". At most 64 opening tags also means a depth of at most 64.
    QVERIFY(countOf(out, "<") - countOf(out, "</") <= 64);
    if (!inner.isEmpty())
        QVERIFY(out.contains(inner));
    // Every tag kept is whole.
    QCOMPARE(countOf(out, "<"), countOf(out, ">"));
}

void TestCaptionText::drawsAtMostTwoLines()
{
    const QFont font;
    const qreal line = QFontMetricsF(font).lineSpacing();
    // Three ways to get more than two lines: explicit breaks, wrapping at blanks, and Chinese text
    // that wraps without any.
    for (const QString &text : {QStringLiteral("a<br>b<br>c<br>d"),
                                QStringLiteral("word word word word word word word word word"),
                                QStringLiteral("一二三四五六七八九十一二三四五六七八九十")}) {
        CaptionText caption(60, Qt::AlignLeft);
        caption.setText(text, font);
        // The 2 extra units allow for rounding in the layout; a third line would go well past
        // them.
        QVERIFY2(caption.size().height() <= 2 * line + 2, qPrintable(text));
        QVERIFY2(caption.size().height() >= line, qPrintable(text));
    }
}

void TestCaptionText::captionStillDrawsItsText()
{
    // One plain and one rich text, since both kinds must take the painter's pen.
    for (const QString &text : {QStringLiteral("Yes"), QStringLiteral("<b>Yes</b>")}) {
        CaptionText caption(60, Qt::AlignLeft);
        caption.setText(text, QFont());
        QImage canvas(80, 40, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        painter.setPen(Qt::blue);
        caption.draw(&painter, QPointF(5, 5));
        painter.end();
        int blue = 0;
        // Counts clearly blue pixels. White ground has full red and so fails the second condition.
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                blue += qBlue(canvas.pixel(x, y)) > 200 && qRed(canvas.pixel(x, y)) < 100;
        QVERIFY2(blue > 5, qPrintable(text)); // drawn in the pen's colour
    }
}

// The caption drawn at (5, 5) in blue by a painter that scales by scale.
static QImage drawn(CaptionText &caption, qreal scale)
{
    QImage canvas(240, 120, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // The scale is set before drawing, so the offset of 5 grows with it. At 1.7 a caption 100 wide
    // ends near x 179, still inside the canvas.
    painter.scale(scale, scale);
    painter.setPen(Qt::blue);
    caption.draw(&painter, QPointF(5, 5));
    painter.end();
    return canvas;
}

void TestCaptionText::layoutFollowsTextAndFont_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::newRow("unscaled") << qreal(1);
    QTest::newRow("zoomed out") << qreal(0.6);
    QTest::newRow("zoomed in") << qreal(1.7);
}

// A caption is laid out when it is first drawn or measured, whichever comes first, and again after
// its text or font changed: it draws and measures as a caption given that text and font from the
// start.
void TestCaptionText::layoutFollowsTextAndFont()
{
    QFETCH(qreal, scale);
    QFont small;
    small.setPointSizeF(9);
    QFont large = small;
    large.setPointSizeF(15);
    const QString one = QStringLiteral("Yes");
    const QString two = QStringLiteral("Yes, and then some more words");
    // Makes an unused caption to compare with. Calling size() forces the layout before any
    // drawing; without it the first draw does the layout.
    auto fresh = [](const QString &text, const QFont &font, bool measured) {
        auto c = std::make_unique<CaptionText>(100, Qt::AlignLeft);
        c->setText(text, font);
        if (measured)
            c->size();
        return c;
    };
    const qreal smallLine = QFontMetricsF(small).lineSpacing();

    // Drawn before it is measured, as nodes are, or after, as links are.
    auto caption = fresh(one, small, false);
    // Kept for the end, where the caption must return to exactly this image.
    const QImage first = drawn(*caption, scale);
    QCOMPARE(first, drawn(*fresh(one, small, true), scale));
    // Different texts must give different images, or the equalities here would prove nothing.
    QVERIFY(first != drawn(*fresh(two, small, true), scale));
    // From 0.9 to 1.5 line heights means one line; the second text must reach 1.9, which takes
    // two.
    QVERIFY(caption->size().height() >= smallLine * 0.9);
    QVERIFY(caption->size().height() < smallLine * 1.5);

    // Wrapped onto a second line.
    caption->setText(two, small);
    QVERIFY(caption->size().height() >= smallLine * 1.9);
    // The caption was measured first this time and the fresh one was not, the reverse of the
    // comparison above.
    QCOMPARE(drawn(*caption, scale), drawn(*fresh(two, small, false), scale));

    // A larger font, the text unchanged, drawn before it is measured again.
    caption->setText(two, large);
    // Drawing comes before size() here, so the draw itself must notice the new font; measuring
    // first would hide a stale layout.
    QCOMPARE(drawn(*caption, scale), drawn(*fresh(two, large, true), scale));
    QVERIFY(caption->size().height() >= QFontMetricsF(large).lineSpacing() * 1.9);

    // Back to the first text: nothing of the second line is left.
    caption->setText(one, small);
    QCOMPARE(drawn(*caption, scale), first);
    QVERIFY(caption->size().height() < smallLine * 1.5);
}

QTEST_MAIN(TestCaptionText)
#include "tst_captiontext.moc"
