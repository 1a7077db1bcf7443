// talvane-cli call --addr A --exten E --flow NAME: asks the voice server to place a test call to
// the extension that runs the flow.

#include "commands.h"

#include "base/serverops.h"

#include <QString>

#include <cstdio>
#include <cstring>

static int usage()
{
    std::fprintf(stderr, "usage: talvane-cli call --addr ADDRESS --exten EXTENSION --flow NAME\n"
                         "  the access key is taken from TALVANE_KEY or the editor's settings\n");
    return 2;
}

int cmdCall(int argc, char **argv)
{
    QString address, extension, flow;
    bool haveFlow = false;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--addr") == 0 && hasValue) {
            address = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--exten") == 0 && hasValue) {
            extension = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--flow") == 0 && hasValue) {
            flow = QString::fromLocal8Bit(argv[++i]);
            haveFlow = true;
        } else {
            return usage();
        }
    }
    if (address.isEmpty() || extension.isEmpty() || !haveFlow)
        return usage();

    const ServerReply reply = requestCall(extension, flow, address, cliAccessKey());
    std::fprintf(stderr, "%s\n", qUtf8Printable(reply.message));
    return reply.sent && reply.text.startsWith(QLatin1String("+OK")) ? 0 : 1;
}
