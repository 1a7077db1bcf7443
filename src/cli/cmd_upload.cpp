// talvane-cli upload --addr A [--number N] FILE: uploads the flow document in FILE as the editor
// would and prints the flow's name on the server.

#include "cliargs.h"
#include "commands.h"

#include "base/documentfile.h"
#include "base/serverops.h"
#include "model/json.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>

static int usage()
{
    std::fprintf(stderr, "usage: talvane-cli upload --addr ADDRESS [--number NUMBER] FILE\n"
                         "  the access key is taken from TALVANE_KEY or the editor's settings;\n"
                         "  TALVANE_REPLY_DEADLINE_MS bounds the whole reply (30000 unless set)\n");
    return 2;
}

int cmdUpload(int argc, char **argv)
{
    CliArgs args;
    if (!parseCliArgs(argc, argv, {"--addr", "--number"}, 1, &args) || args.plain.isEmpty())
        return usage();
    const QString address = args.value("--addr");
    const QString number = args.value("--number");
    const QString file = args.plain.first();
    if (address.isEmpty() || file.isEmpty())
        return usage();

    const QByteArray localFile = QFile::encodeName(file);
    JsonValue *doc = loadDocumentFile("talvane-cli", localFile.constData());
    if (!doc)
        return 1;
    char *text = jv_serialize(doc);
    jv_free(doc);
    if (!text) {
        std::fprintf(stderr, "talvane-cli: cannot write the document\n");
        return 1;
    }
    const QByteArray body(text);
    jv_free_text(text);

    QString key;
    if (!cliAccessKey(&key))
        return 1;
    const ServerReply reply = requestUpload(address, key, number, body, configuredServerLimits());
    std::fprintf(stderr, "%s\n", qUtf8Printable(shownReplyMessage(reply, key)));
    if (reply.code != 200)
        return 1;
    // A reply that echoes the key is no flow name, and the key never reaches standard output.
    const QString name = uploadedFlowName(reply, key);
    if (name != reply.text)
        return 1;
    std::printf("%s\n", qUtf8Printable(name));
    return 0;
}
