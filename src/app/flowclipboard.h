#pragma once
// Copy, cut and paste of a part of the flow: the selected nodes with the links among them and the
// selected text notes. The clipboard holds the part as a JSON fragment under the editor's own
// MIME type (and as text), so it can be pasted into another script, in another window or run:
//
//   {"fragment": "talvane-flow", "version": 1,
//    "nodes": [{"id": "F3", "entry": {...the node's entry, "subflow" kept to the nodes
//    copied...}}], "notes": [{"text": "...", "x": 10, "y": 20}]}
//
// Pasted nodes get fresh ids from the scene's counters and keep their properties and the links
// among them; the Start node is never copied.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <functional>

class DiagramScene;
class EditHistory;
class QAction;
class QGraphicsItem;
class QMimeData;
struct JsonObject;
class ScriptDocument;

// The clipboard format of a flow fragment.
inline constexpr char kFlowFragmentMime[] = "application/x-talvane-flow-fragment";

struct FragmentNote
{
    QString text;
    QPointF pos;
};

// The fragment text of the nodes named by ids (in that order; "Start" and ids without an entry are
// left out) and of notes. Each node's "subflow" keeps only the links to other copied nodes.
QByteArray buildFlowFragment(const JsonObject *flow, const QList<QByteArray> &ids,
                             const QList<FragmentNote> &notes);

struct PastedFragment
{
    QList<QByteArray> ids; // the new ids, in the fragment's order
    QList<FragmentNote> notes;
};

// Adds the fragment's nodes to the flow of doc (written through it) under the ids newId gives for
// each node's action (members whose action names no node type are skipped), links renamed along,
// every position moved by offset. False, with the document untouched, when text is not a
// fragment.
bool insertFlowFragment(ScriptDocument *doc, const QByteArray &text, const QPointF &offset,
                        const std::function<QByteArray(const char *action)> &newId,
                        PastedFragment *out);

class FlowClipboard : public QObject
{
    Q_OBJECT

public:
    // Neither is owned.
    FlowClipboard(DiagramScene *scene, EditHistory *history, QObject *parent = nullptr);

    QAction *copyAction() const { return m_copy; }
    QAction *cutAction() const { return m_cut; }
    QAction *pasteAction() const { return m_paste; }

    // The selection as clipboard data; null when nothing that can be copied is selected.
    QMimeData *selectionData() const;
    void copy();
    void cut();
    // Pastes the clipboard's fragment offset from where it was copied; one undo step. Text that
    // is not a fragment does nothing.
    void paste();
    // As paste, from data (not owned).
    bool pasteData(const QMimeData *data);

signals:
    // Runs the window's delete command on the selection (a cut).
    void deleteRequested();

private:
    DiagramScene *m_scene = nullptr;  // not owned
    EditHistory *m_history = nullptr; // not owned
    QAction *m_copy = nullptr;        // owned through the QObject parent
    QAction *m_cut = nullptr;
    QAction *m_paste = nullptr;
    int m_pastes = 0; // pastes since the last copy: each lands one step further off
};
