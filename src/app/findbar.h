#pragma once
// The search box of the flow toolbar: finds nodes and links (flowfinder.h) as the text changes;
// Enter goes to the next match and Shift+Enter to the previous one, which is selected, shown in
// the property tree and centred in the view; the keyboard then goes to the canvas, where Delete
// and the other item keys act on it (Ctrl+Shift+F and Enter go on to the next). Beside the box,
// "current/total" ("3/12"). After the flow's matches come those of the knowledge base and the
// synonym groups (flowfinder.h), shown in their own tab by the window.

#include "app/flowfinder.h"

#include <QObject>

#include <functional>

class DiagramScene;
class ElementSelection;
class QAction;
class QLabel;
class QLineEdit;
class QToolBar;

class FindBar : public QObject
{
    Q_OBJECT

public:
    // None is owned; matches are gone to through selection, on its scene. The box and the count
    // go into toolBar before the action before.
    FindBar(ElementSelection *selection, QToolBar *toolBar, QAction *before,
            QObject *parent = nullptr);

    QLineEdit *box() const { return m_box; }
    QLabel *countLabel() const { return m_count; }
    // Ctrl+Shift+F: puts the focus into the box.
    QAction *findAction() const { return m_findAction; }
    // The matches of the box's text, searched afresh.
    QVector<FlowMatch> matches() const;
    // The matches outside the flow; none until a way to show them is set.
    QVector<ScriptMatch> outsideMatches() const;
    // How a match outside the flow is shown (false: it could not be).
    void setOutsideShower(std::function<bool(const ScriptMatch &)> show);

    // Goes to the next (or previous) match after the current one, wrapping around; false when
    // nothing matches.
    bool step(bool forward);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void textChanged();
    void showCount(int current, int total);

    ElementSelection *m_selection = nullptr; // not owned
    DiagramScene *m_scene = nullptr;         // not owned; the selection's
    QLineEdit *m_box = nullptr;              // owned by the toolbar
    QLabel *m_count = nullptr;               // owned by the toolbar
    QAction *m_findAction = nullptr;         // owned through the QObject parent
    FlowMatch m_current;                     // the match last gone to
    ScriptMatch m_currentOutside;            // or this one, when m_outside
    bool m_outside = false;
    bool m_hasCurrent = false;
    std::function<bool(const ScriptMatch &)> m_showOutside;
};
