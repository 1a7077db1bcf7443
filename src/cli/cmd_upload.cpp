// talvane-cli upload --addr A [--number N] FILE: uploads the flow document in FILE as the editor
// would and prints the flow's name on the server. With --profile NAME the address is the
// profile's (--addr sets it, creating the profile) and an accepted upload is recorded for it.

#include "cliargs.h"
#include "commands.h"
#include "profileupload.h"

#include "base/documentfile.h"
#include "base/serverops.h"
#include "base/serverprofiles.h"
#include "base/uploadhistory.h"
#include "model/json.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>

static int usage()
{
    std::fprintf(
        stderr, "usage: talvane-cli upload --addr ADDRESS [--number NUMBER] FILE\n"
                "       talvane-cli upload --profile NAME [--addr ADDRESS] [--number NUMBER] FILE\n"
                "  the access key is taken from TALVANE_KEY or the editor's settings;\n"
                "  TALVANE_REPLY_DEADLINE_MS bounds the whole reply (30000 unless set)\n");
    return 2;
}

int cmdUpload(int argc, char **argv)
{
    CliArgs args;
    if (!parseCliArgs(argc, argv, {"--addr", "--number", "--profile"}, 1, &args)
        || args.plain.isEmpty())
        return usage();
    const bool withProfile = args.has("--profile");
    const QString profile = args.value("--profile");
    QString address = args.value("--addr");
    const QString number = args.value("--number");
    const QString file = args.plain.first();
    if (address.isEmpty() && (!withProfile || args.has("--addr")))
        return usage();
    if (file.isEmpty() || (withProfile && !ServerProfiles::isValidName(profile)))
        return usage();
    if (withProfile && !args.has("--addr")) {
        address = ServerProfiles::profile(profile).address;
        if (!ServerProfiles::exists(profile) || address.isEmpty()) {
            std::fprintf(stderr,
                         "talvane-cli: profile %s has no server address; give it with --addr\n",
                         qUtf8Printable(profile));
            return 1;
        }
    }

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

    if (withProfile) {
        QString key;
        if (!cliProfileAccessKey(profile, &key))
            return 1;
        // The address is kept for the editor too, but only once everything else is in order.
        if (args.has("--addr"))
            ServerProfiles::setAddress(profile, address);
        UploadRecord upload;
        upload.profile = profile;
        upload.scriptPath = QFileInfo(file).absoluteFilePath();
        upload.uploadNumber = number;
        return uploadToProfile(upload, address, key, body);
    }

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
