// rendericons <size> <in.svg> <out.png> [<in.svg> <out.png>...]: renders each SVG into a square
// PNG of size x size pixels with a transparent background. Exit status 1 when a file fails.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool ok = false;
    const int size = args.value(1).toInt(&ok);
    if (!ok || size <= 0 || args.size() < 4 || (args.size() - 2) % 2 != 0) {
        std::fprintf(stderr, "usage: rendericons <size> <in.svg> <out.png>...\n");
        return 2;
    }
    int status = 0;
    for (int i = 2; i + 1 < args.size(); i += 2) {
        QSvgRenderer renderer(args.at(i));
        if (!renderer.isValid()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(args.at(i)));
            status = 1;
            continue;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        if (!image.save(args.at(i + 1), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(args.at(i + 1)));
            status = 1;
        }
    }
    return status;
}
