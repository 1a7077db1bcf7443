#pragma once
// What the editor takes from its command line once the toolkit has removed its own options: at
// most the script to open, which then replaces the open-file question at start-up.

#include <QString>
#include <QStringList>

// The script named by arguments (the program's name first, as QCoreApplication::arguments gives
// them), made absolute against the current folder; empty when none is named. The first argument
// that does not start with "-" names it; "--" makes the argument after it the script whatever its
// first character.
QString scriptPathFromArguments(const QStringList &arguments);
