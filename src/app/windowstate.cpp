/*
 * Carries the window's shape between the widgets, a WindowState value and an ini file. load takes
 * the stored values unchecked; applyTo, nameColumnOr and zoomOr deal with missing or unusable ones
 * when they are used. of fills in only geometry, splitter and name column, so its caller sets the
 * zoom and overview members before store if they are to be remembered.
 */
#include "app/windowstate.h"

#include "base/serversettings.h"
#include "canvas/canvasgeometry.h"

#include <QSettings>
#include <QSplitter>
#include <QWidget>

namespace {

const char *const kGeometry = "window/geometry";
const char *const kSplitter = "window/splitter";
const char *const kNameColumn = "window/nameColumn";
const char *const kZoom = "window/zoom";
const char *const kOverviewShown = "window/overviewShown";
const char *const kOverviewCorner = "window/overviewCorner";

} // namespace

WindowState WindowState::load()
{
    QSettings s(ServerSettings::fileName(), QSettings::IniFormat);
    WindowState state;
    state.geometry = s.value(QLatin1String(kGeometry)).toByteArray();
    state.splitter = s.value(QLatin1String(kSplitter)).toByteArray();
    state.nameColumn = s.value(QLatin1String(kNameColumn)).toInt();
    state.zoom = s.value(QLatin1String(kZoom)).toDouble();
    // The explicit default matters: without it a store lacking this key would give false and hide
    // the overview.
    state.overviewShown = s.value(QLatin1String(kOverviewShown), true).toBool();
    state.overviewCorner = s.value(QLatin1String(kOverviewCorner)).toString();
    return state;
}

void WindowState::store() const
{
    QSettings s(ServerSettings::fileName(), QSettings::IniFormat);
    s.setValue(QLatin1String(kGeometry), geometry);
    s.setValue(QLatin1String(kSplitter), splitter);
    s.setValue(QLatin1String(kNameColumn), nameColumn);
    // A zoom of 0 means not known, so the value stored earlier stays; the empty corner below is
    // treated likewise, while overviewShown is always written.
    if (zoom > 0)
        s.setValue(QLatin1String(kZoom), zoom);
    s.setValue(QLatin1String(kOverviewShown), overviewShown);
    if (!overviewCorner.isEmpty())
        s.setValue(QLatin1String(kOverviewCorner), overviewCorner);
}

WindowState WindowState::of(const QWidget *window, const QSplitter *splitter, int nameColumn)
{
    WindowState state;
    state.geometry = window->saveGeometry();
    state.splitter = splitter->saveState();
    state.nameColumn = nameColumn;
    return state;
}

bool WindowState::applyTo(QWidget *window, QSplitter *splitter) const
{
    // The parameter hides the member of the same name, hence this->. A failed splitter restore
    // does not affect the result, which speaks for the geometry alone.
    if (!this->splitter.isEmpty())
        splitter->restoreState(this->splitter);
    return !geometry.isEmpty() && window->restoreGeometry(geometry);
}

// With fallback 150, a stored 0 or -4 gives 150, 5 gives 20 and 3000 gives 2000.
int WindowState::nameColumnOr(int fallback) const
{
    // A width from another screen or a damaged store must still leave the column usable.
    return nameColumn > 0 ? qBound(20, nameColumn, 2000) : fallback;
}

// Unlike the column width, a zoom out of bounds is replaced, not clamped; the negated test also
// catches NaN, which fails both comparisons.
double WindowState::zoomOr(double fallback) const
{
    // A damaged store (NaN, a negative or huge number) must still leave the canvas usable.
    if (!(zoom >= canvasgeometry::kMinZoom && zoom <= canvasgeometry::kMaxZoom))
        return fallback;
    return zoom;
}
