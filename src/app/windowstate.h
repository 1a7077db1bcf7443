#pragma once
// The main window's shape remembered between runs, in the application's settings store beside
// the server fields: its geometry, the canvas/property-tree split, the property tree's name
// column, the canvas's zoom and where the overview is.

#include <QByteArray>
#include <QString>

class QSplitter;
class QWidget;

struct WindowState
{
    QByteArray geometry; // QWidget::saveGeometry
    QByteArray splitter; // QSplitter::saveState
    int nameColumn = 0;  // width of the property tree's first column; 0 when not known
    double zoom = 0;     // the canvas's scale; 0 when not known
    bool overviewShown = true;
    QString overviewCorner; // OverviewPanel::cornerName; empty when not known

    // What the store holds; empty members for what it does not.
    static WindowState load();
    void store() const;

    // The state of the given widgets; nameColumn as given.
    static WindowState of(const QWidget *window, const QSplitter *splitter, int nameColumn);
    // Gives the window and the splitter this state; false when there was no geometry to restore.
    bool applyTo(QWidget *window, QSplitter *splitter) const;
    // The width to give the name column: the stored one within sane bounds, else fallback.
    int nameColumnOr(int fallback) const;
    // The zoom to start with: the stored one within the canvas's bounds, else fallback.
    double zoomOr(double fallback) const;
};
