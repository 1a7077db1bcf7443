#include "commands.h"

#include "base/serversettings.h"

QString cliAccessKey()
{
    if (qEnvironmentVariableIsSet("TALVANE_KEY"))
        return qEnvironmentVariable("TALVANE_KEY");
    return ServerSettings::key();
}
