#include "commands.h"

#include "base/serversettings.h"
#include "secret/secret.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The UTF-8 text at bytes as UTF-16 in *out, written straight into one string of its final
// capacity: a conversion through a buffer of its own would leave another copy of the key in freed
// memory. A byte that starts no valid sequence stands for itself (U+FFFD would change the key).
void decodeUtf8Into(const char *bytes, size_t size, QString *out)
{
    out->resize(int(size)); // UTF-16 never takes more units than UTF-8 takes bytes
    QChar *to = out->data();
    int n = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    for (size_t i = 0; i < size;) {
        const unsigned c = p[i];
        unsigned cp = c;
        size_t len = 1;
        if (c >= 0xF0 && c < 0xF5) {
            len = 4;
            cp = c & 0x07;
        } else if (c >= 0xE0 && c < 0xF0) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xC2 && c < 0xE0) {
            len = 2;
            cp = c & 0x1F;
        }
        bool valid = len == 1 || i + len <= size;
        for (size_t k = 1; valid && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (!valid) {
            cp = c;
            len = 1;
        }
        if (cp >= 0x10000) {
            to[n++] = QChar(ushort(0xD800 + ((cp - 0x10000) >> 10)));
            to[n++] = QChar(ushort(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            to[n++] = QChar(ushort(cp));
        }
        i += len;
    }
    out->resize(n); // shrinking keeps the block: no copy is made
}

} // namespace

bool cliAccessKey(QString *key)
{
    // Before the key is in memory, so no core file of this run can hold it.
    keepSecretsOutOfDumps();
    if (char *value = std::getenv("TALVANE_KEY")) {
        // Read straight into the one copy the tool works from, then wiped from the environment
        // (which nothing run from here needs it in).
        decodeUtf8Into(value, std::strlen(value), key);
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
