// talvane-cli call --addr A --exten E --flow NAME: asks the voice server to place a test call to
// the extension that runs the flow.

#include "cliargs.h"
#include "commands.h"

#include "base/serverops.h"

#include <QString>

#include <cstdio>

static int usage()
{
    std::fprintf(stderr, "usage: talvane-cli call --addr ADDRESS --exten EXTENSION --flow NAME\n"
                         "  the access key is taken from TALVANE_KEY or the editor's settings;\n"
                         "  TALVANE_REPLY_DEADLINE_MS bounds the whole reply (30000 unless set)\n");
    return 2;
}

int cmdCall(int argc, char **argv)
{
    CliArgs args;
    if (!parseCliArgs(argc, argv, {"--addr", "--exten", "--flow"}, 0, &args) || !args.has("--flow"))
        return usage();
    const QString address = args.value("--addr");
    const QString extension = args.value("--exten");
    const QString flow = args.value("--flow");
    if (address.isEmpty() || extension.isEmpty())
        return usage();

    QString key;
    if (!cliAccessKey(&key))
        return 1;
    const ServerReply reply = requestCall(extension, flow, address, key, configuredServerLimits());
    std::fprintf(stderr, "%s\n", qUtf8Printable(shownReplyMessage(reply, key)));
    return reply.sent && reply.text.startsWith(QLatin1String("+OK")) ? 0 : 1;
}
