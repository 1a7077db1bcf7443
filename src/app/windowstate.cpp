#include "app/windowstate.h"

#include "base/serversettings.h"

#include <QSettings>
#include <QSplitter>
#include <QWidget>

namespace {

const char *const kGeometry = "window/geometry";
const char *const kSplitter = "window/splitter";
const char *const kNameColumn = "window/nameColumn";

} // namespace

WindowState WindowState::load()
{
    QSettings s(ServerSettings::fileName(), QSettings::IniFormat);
    WindowState state;
    state.geometry = s.value(QLatin1String(kGeometry)).toByteArray();
    state.splitter = s.value(QLatin1String(kSplitter)).toByteArray();
    state.nameColumn = s.value(QLatin1String(kNameColumn)).toInt();
    return state;
}

void WindowState::store() const
{
    QSettings s(ServerSettings::fileName(), QSettings::IniFormat);
    s.setValue(QLatin1String(kGeometry), geometry);
    s.setValue(QLatin1String(kSplitter), splitter);
    s.setValue(QLatin1String(kNameColumn), nameColumn);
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
    if (!this->splitter.isEmpty())
        splitter->restoreState(this->splitter);
    return !geometry.isEmpty() && window->restoreGeometry(geometry);
}

int WindowState::nameColumnOr(int fallback) const
{
    // A width from another screen or a damaged store must still leave the column usable.
    return nameColumn > 0 ? qBound(20, nameColumn, 2000) : fallback;
}
