/*
 * Gets the access key for a server profile and uploads a script under that profile, recording each
 * accepted upload in the history. The caller fetches the key first and passes it on to the upload,
 * which also uses it to keep the key out of what is printed and stored. Standard output carries
 * only the flow name; all other messages go to standard error.
 */
#include "profileupload.h"

#include "commands.h"

#include "base/redaction.h"
#include "base/serverops.h"
#include "base/serverprofiles.h"
#include "base/uploadhistory.h"
#include "secret/secret.h"

#include <cstdio>

// False means the reason has already been printed, so the caller just stops and leaves *key
// unused.
bool cliProfileAccessKey(const QString &profile, QString *key)
{
    // The environment's key wins for every profile; the single stored key is the default's.
    if (qEnvironmentVariableIsSet("TALVANE_KEY") || profile == ServerProfiles::defaultName())
        return cliAccessKey(key);
    switch (ServerProfiles::readKey(profile, key)) {
    case ServerSettings::KeyRead::Read:
        return true;
    case ServerSettings::KeyRead::StoreDamaged:
        std::fprintf(stderr,
                     "talvane-cli: the master-key file %s is damaged, so the access key stored "
                     "for profile %s cannot be read and is lost\n"
                     "  set TALVANE_KEY, or type the key in the editor, which offers to start a "
                     "new key store\n",
                     secretKeyFilePath().c_str(), qUtf8Printable(profile));
        return false;
    case ServerSettings::KeyRead::StoreMissing:
        std::fprintf(stderr,
                     "talvane-cli: the access key stored for profile %s cannot be opened: the "
                     "master key it was protected under is gone (the master-key file %s or its "
                     "keyring entry was deleted)\n"
                     "  set TALVANE_KEY, or type the key in the editor again\n",
                     qUtf8Printable(profile), secretKeyFilePath().c_str());
        return false;
    // Unlike the damaged and missing stores, this state can pass, so the advice is to try again
    // and not to type the key anew.
    case ServerSettings::KeyRead::StoreUnavailable:
        std::fprintf(stderr,
                     "talvane-cli: the Secret Service does not answer, so the access key stored "
                     "for profile %s cannot be read now\n"
                     "  set TALVANE_KEY, or try again once the keyring is running\n",
                     qUtf8Printable(profile));
        return false;
    case ServerSettings::KeyRead::NotOpened:
        std::fprintf(stderr,
                     "talvane-cli: the access key stored for profile %s cannot be opened (it was "
                     "stored by another user or on another machine)\n"
                     "  set TALVANE_KEY, or type the key in the editor again\n",
                     qUtf8Printable(profile));
        return false;
    }
    // Each case above returns, so only a value outside them gets here; it counts as no key,
    // without a message.
    return false;
}

int uploadToProfile(const UploadRecord &upload, const QString &address, const QString &key,
                    const QByteArray &body)
{
    const ServerReply reply =
        requestUpload(address, key, upload.uploadNumber, body, configuredServerLimits());
    // A server may echo the request path, key and all, in its reply.
    std::fprintf(stderr, "%s\n", qUtf8Printable(shownReplyMessage(reply, key)));
    // A refused upload leaves before the history is touched, so only replies with code 200 are
    // recorded.
    if (reply.code != 200)
        return 1;
    // The caller's record is const and lacks the flow name, which is known only from the reply, so
    // a copy is completed.
    UploadRecord record = upload;
    // The server has the script: the upload is recorded. A reply that carries the key names no
    // flow, and the key reaches neither the record nor standard output.
    record.flowName = uploadedFlowName(reply, key);
    // Without a usable name nothing is printed, but the upload is still recorded, with an empty
    // flow name.
    if (!record.flowName.isEmpty()) {
        std::printf("%s\n", qUtf8Printable(record.flowName));
        // Sends the name out before the history is written, so it is not held in the buffer if
        // that step takes long or fails.
        std::fflush(stdout);
    }
    UploadRecord added;
    QString error;
    // The history fills added with the stored entry; its number, shown below, is not known before.
    if (!UploadHistory().add(record, body, &added, &error)) {
        std::fprintf(stderr, "talvane-cli: uploaded, but not recorded: %s\n",
                     qUtf8Printable(error));
        // Here 1 does not mean the upload failed: the server has accepted the script and only the
        // local record is missing. A caller that repeats the command on 1 would upload it again.
        return 1;
    }
    std::fprintf(stderr, "talvane-cli: recorded as %s #%d\n", qUtf8Printable(upload.profile),
                 added.number);
    return 0;
}
