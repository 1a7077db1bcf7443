#include "commands.h"

#include "base/serversettings.h"
#include "secret/secret.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool cliAccessKey(QString *key)
{
    // Before the key is in memory, so no core file of this run can hold it.
    keepSecretsOutOfDumps();
    if (char *value = std::getenv("TALVANE_KEY")) {
        // Read straight into the one copy the tool works from, then wiped from the environment
        // (which nothing run from here needs it in).
        *key = QString::fromLocal8Bit(value);
        wipeSecretBytes(value, std::strlen(value));
        qunsetenv("TALVANE_KEY");
        wipeDeadStack(); // where the conversion ran
        return true;
    }
    switch (ServerSettings::readKey(key)) {
    case ServerSettings::KeyRead::Read:
        return true;
    case ServerSettings::KeyRead::StoreDamaged:
        std::fprintf(stderr,
                     "talvane-cli: the master-key file %s is damaged, so the stored access key "
                     "cannot be read and is lost\n"
                     "  set TALVANE_KEY, or type the key in the editor, which offers to start a "
                     "new key store\n",
                     secretKeyFilePath().c_str());
        return false;
    case ServerSettings::KeyRead::StoreMissing:
        std::fprintf(stderr,
                     "talvane-cli: the stored access key cannot be opened: the master key it was "
                     "protected under is gone (the master-key file %s or its keyring entry was "
                     "deleted)\n"
                     "  set TALVANE_KEY, or type the key in the editor again\n",
                     secretKeyFilePath().c_str());
        return false;
    case ServerSettings::KeyRead::StoreUnavailable:
        std::fprintf(stderr,
                     "talvane-cli: the Secret Service does not answer, so the stored access key "
                     "cannot be read now\n"
                     "  set TALVANE_KEY, or try again once the keyring is running\n");
        return false;
    case ServerSettings::KeyRead::NotOpened:
        std::fprintf(stderr,
                     "talvane-cli: the stored access key cannot be opened (it was stored by "
                     "another user or on another machine)\n"
                     "  set TALVANE_KEY, or type the key in the editor again\n");
        return false;
    }
    return false;
}
