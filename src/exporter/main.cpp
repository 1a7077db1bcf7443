// talvane-export FILE OUT.svg|OUT.png [--scale S]: the picture of a script's flow, drawn by the
// editor's own canvas on the offscreen platform, so it needs no display. talvane-cli's "export"
// runs it; the command line tool itself stays free of the GUI libraries.

#include "base/documentaccess.h"
#include "base/documentfile.h"
#include "base/exportargs.h"
#include "base/scriptdocument.h"
#include "canvas/flowexport.h"
#include "diagram/diagramscene.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <QApplication>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    ExportArgs args;
    const QString usageError = parseExportArgs(argc - 1, argv + 1, &args);
    if (!usageError.isEmpty()) {
        std::fprintf(stderr, "export: %s\n%s\n", qPrintable(usageError), kExportUsage);
        return 2;
    }
    // Drawing needs no screen; a display that happens to be set is not used either.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    JsonValue *doc = loadDocumentFile("export", args.file.constData());
    if (doc == nullptr)
        return 1;
    setCurrentDocumentRoot(jv_object(doc));
    int status = 0;
    {
        auto scene = std::make_unique<DiagramScene>(nullptr);
        const QString error = flowexport::exportFlow(scene.get(), QString::fromLocal8Bit(args.out),
                                                     args.scale, false);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "export: %s: %s\n", args.out.constData(), qPrintable(error));
            status = 1;
        }
        // The script is not written back; tearing the canvas down leaves it as it is.
        currentDocument()->setLocked(true);
    }
    setCurrentDocumentRoot(nullptr);
    jv_free(doc);
    return status;
}
