// talvane-guide-shots <script.json> <out-dir>: opens a committed example script in the real main
// window and saves the pictures of the user guide into out-dir:
//   guide-window.png  the whole window, the question node (the Play node with the most outgoing
//                     links) selected, its property tree beside the canvas;
//   guide-link.png    the same window with the question's first branch selected: its conditions;
//   guide-list.png    that branch's text condition open in the list editor;
//   guide-simulate.png the "模拟" tab after a short offline run of the script;
//   guide-coverage.png the same tab after running the script's saved conversations, the links
//                     none of them takes drawn dashed;
//   guide-prompts.png the "声音" tab, the script's voice files made up as tones in a temporary
//                     folder (one left out, so the table shows a missing file too).
// The document is loaded as the editor loads it and never saved. Run it on a real display
// server (xvfb-run) so the fonts are the ones users see.

#include "app/documentsession.h"
#include "app/talvanewidget.h"
#include "base/documentaccess.h"
#include "canvas/canvasnavigator.h"
#include "canvas/canvastools.h"
#include "canvas/overviewpanel.h"
#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "findings/casespanel.h"
#include "findings/simulatorpanel.h"
#include "lint/prompttable.h"
#include "model/json.h"
#include "product/version.h"
#include "voice/voiceimport.h"
#include "voicefiles/promptpanel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The Play node with the most links leaving it: the question of the script.
DiagramItem *questionNode(DiagramScene *scene)
{
    DiagramItem *best = nullptr;
    int bestLinks = -1;
    for (QGraphicsItem *item : scene->items(Qt::AscendingOrder)) {
        if (item->type() != DiagramItem::Type)
            continue;
        auto *node = qgraphicsitem_cast<DiagramItem *>(item);
        if (node->diagramType() != DiagramItem::Play)
            continue;
        int out = 0;
        for (QGraphicsItem *other : scene->items()) {
            if (other->type() == Arrow::Type
                && qgraphicsitem_cast<Arrow *>(other)->sourceNode() == node)
                ++out;
        }
        if (out > bestLinks || (out == bestLinks && node->nodeId() < best->nodeId())) {
            best = node;
            bestLinks = out;
        }
    }
    return best;
}

// The link from source whose target id sorts first: the first branch as the file lists them.
Arrow *firstBranch(DiagramScene *scene, DiagramItem *source)
{
    Arrow *best = nullptr;
    for (QGraphicsItem *item : scene->items()) {
        if (item->type() != Arrow::Type)
            continue;
        auto *link = qgraphicsitem_cast<Arrow *>(item);
        if (link->sourceNode() == source
            && (!best || link->targetNode()->nodeId() < best->targetNode()->nodeId()))
            best = link;
    }
    return best;
}

// The value cell of the row whose label is label, searched through the whole tree.
QModelIndex valueCell(QAbstractItemModel *model, const QString &label,
                      const QModelIndex &parent = QModelIndex())
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex name = model->index(row, 0, parent);
        if (name.data().toString() == label)
            return name.sibling(row, 1);
        const QModelIndex inner = valueCell(model, label, name);
        if (inner.isValid())
            return inner;
    }
    return QModelIndex();
}

// Every voice file the script names but the last, as a tone about as long as its text would be
// spoken, in folder.
bool makeVoiceFiles(const QString &folder)
{
    const std::vector<PromptRow> rows = collectPrompts(currentDocumentRoot());
    const std::vector<std::string> files = distinctPromptFiles(rows);
    for (size_t i = 0; i + 1 < files.size(); ++i) {
        size_t chars = 10;
        for (const PromptRow &r : rows) {
            if (r.file == files[i] && !r.text.empty())
                chars = size_t(QString::fromStdString(r.text).size());
        }
        std::vector<int16_t> tone(chars * 8000 / 4);
        for (size_t k = 0; k < tone.size(); ++k)
            tone[k] = int16_t(6000 * std::sin(2 * M_PI * 440 * double(k) / 8000));
        const QString path = folder + QLatin1Char('/') + QString::fromStdString(files[i]);
        if (writeWaveFile(QFile::encodeName(path).constData(), tone.data(), tone.size()) != 0)
            return false;
    }
    return true;
}

bool save(QWidget *window, const QString &path)
{
    QTest::qWait(200);
    if (window->grab().save(path, "PNG")) {
        std::fprintf(stderr, "wrote %s\n", qPrintable(path));
        return true;
    }
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(toolbar);
    QCoreApplication::setApplicationVersion(QString::fromUtf8(product::kVersion));
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: talvane-guide-shots <script.json> <out-dir>\n");
        return 2;
    }
    const QDir out(args.at(2));

    DocumentSession session;
    if (session.load(args.at(1)) != DocumentSession::LoadResult::Loaded) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(args.at(1)));
        return 1;
    }
    setCurrentDocument(&session.document());
    setCurrentDisplayScale(app.primaryScreen()->logicalDotsPerInch() / 96.0);

    int status = 0;
    {
        TalvaneWidget window;
        window.resize(1440, 900);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            std::fprintf(stderr, "the window was not shown\n");
        // After the second in which the window centres the canvas on the start node.
        QTest::qWait(1300);
        auto *view = window.findChild<QGraphicsView *>(QStringLiteral("graphicsView_flow"));
        auto *tree = window.findChild<QTreeView *>(QStringLiteral("treeView_flowattr"));
        DiagramScene *scene = window.scene();
        // Whatever an earlier run left in the settings: the canvas widest, the property tree and
        // the check tabs beside it, the whole flow in view and the overview clear of it.
        auto *splitter = window.findChild<QSplitter *>(QStringLiteral("splitter"));
        QList<int> sizes{720, 400, 300};
        while (sizes.size() < splitter->count())
            sizes.append(0);
        splitter->setSizes(sizes);
        window.canvasTools()->overviewAction()->setChecked(true);
        window.canvasTools()->overview()->setCorner(OverviewPanel::TopRight);
        QTest::qWait(100);
        window.canvasTools()->navigator()->fit();

        DiagramItem *question = questionNode(scene);
        Arrow *branch = question ? firstBranch(scene, question) : nullptr;
        if (!question || !branch) {
            std::fprintf(stderr, "the script has no Play node with a branch\n");
            status = 1;
        } else {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->mapFromScene(question->pos()));
            if (!save(&window, out.filePath(QStringLiteral("guide-window.png"))))
                status = 1;

            // Halfway between the two centres lies on the line and outside both nodes.
            const QPointF middle = (question->pos() + branch->targetNode()->pos()) / 2;
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(middle));
            if (!save(&window, out.filePath(QStringLiteral("guide-link.png"))))
                status = 1;

            const QModelIndex text = valueCell(tree->model(), QStringLiteral("文本"));
            if (!text.isValid()) {
                std::fprintf(stderr, "the branch shows no text condition\n");
                status = 1;
            } else {
                // The view opens the editor when its current item changes.
                tree->setCurrentIndex(text);
                if (!save(&window, out.filePath(QStringLiteral("guide-list.png"))))
                    status = 1;
            }

            // An offline run: the opening plays to its end, the customer agrees.
            auto *checks = window.findChild<QTabWidget *>(QStringLiteral("tabWidget_check"));
            auto *input = window.findChild<QLineEdit *>(QStringLiteral("lineEdit_input"));
            auto *send = window.findChild<QPushButton *>(QStringLiteral("pushButton_send"));
            if (!checks || !input || !send) {
                std::fprintf(stderr, "the window has no simulation tab\n");
                status = 1;
            } else {
                checks->setCurrentIndex(1);
                auto *simulator = window.findChild<SimulatorPanel *>();
                for (const char *line : {"DONE()", "F需要"}) {
                    input->setText(QString::fromUtf8(line));
                    send->click();
                    // Each input is matched on a worker thread.
                    if (!QTest::qWaitFor([simulator] { return !simulator || !simulator->busy(); },
                                         5000))
                        std::fprintf(stderr, "the simulation did not answer\n");
                }
                if (!save(&window, out.filePath(QStringLiteral("guide-simulate.png"))))
                    status = 1;
            }

            // The example's saved conversations, run: the link none takes is drawn dashed.
            auto *cases = window.findChild<CasesPanel *>();
            if (!cases) {
                std::fprintf(stderr, "the window has no saved conversations\n");
                status = 1;
            } else {
                const QString script = session.filePath();
                cases->setScriptPathSource([script] { return script; });
                QSignalSpy done(cases, &CasesPanel::runsFinished);
                cases->runAll();
                // The whole flow in view, so the dashed link shows wherever it lies.
                scene->clearSelection();
                window.canvasTools()->navigator()->fit();
                if (!done.wait(10000)
                    || !save(&window, out.filePath(QStringLiteral("guide-coverage.png"))))
                    status = 1;
            }

            QTemporaryDir voices;
            if (!voices.isValid() || !makeVoiceFiles(voices.path())) {
                std::fprintf(stderr, "cannot make the voice files\n");
                status = 1;
            } else {
                const QString folder = voices.path();
                setScriptFolderSource([folder] { return folder; });
                auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
                tabs->setCurrentWidget(window.promptPanel());
                window.promptPanel()->refresh();
                QTest::qWait(100);
                if (!save(&window, out.filePath(QStringLiteral("guide-prompts.png"))))
                    status = 1;
                setScriptFolderSource({});
            }
        }
        // Leave the document as it is while the window is torn down.
        window.close();
    }
    setCurrentDocumentRoot(nullptr);
    return status;
}
