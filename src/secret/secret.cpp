#include "secret/secret.h"

#include "product/identity.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr size_t kKeySize = crypto_secretbox_KEYBYTES;
constexpr const char kPrefix[] = "v1:";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;

bool g_backendSet = false;
SecretBackend g_backend = SecretBackend::Automatic;
std::string g_keyFilePath;
// Set once the automatic choice found the Secret Service failing (a prompt cancelled, a service
// that does not answer): the rest of the run uses the key file without asking it again, since
// every question may open the desktop's prompt. Read and set from the thread the window asks on.
std::atomic<bool> g_serviceGivenUp{false};
// Set with g_serviceGivenUp, taken by the first takeSecretFallbackNotice.
std::atomic<bool> g_fallbackNotice{false};

// The master key, wiped when it goes out of scope.
struct MasterKey
{
    unsigned char bytes[kKeySize] = {};
    MasterKey() = default;
    MasterKey(const MasterKey &) = delete;
    MasterKey &operator=(const MasterKey &) = delete;
    ~MasterKey() { sodium_memzero(bytes, sizeof bytes); }
};
} // namespace

SecretBackend secretBackend()
{
    if (g_backendSet)
        return g_backend;
    const char *env = std::getenv("TALVANE_SECRET_BACKEND");
    if (env && std::strcmp(env, "file") == 0)
        return SecretBackend::KeyFile;
    if (env && std::strcmp(env, "service") == 0)
        return SecretBackend::Service;
    return SecretBackend::Automatic;
}

void setSecretBackend(SecretBackend backend)
{
    g_backend = backend;
    g_backendSet = true;
}

std::string secretKeyFilePath()
{
    if (!g_keyFilePath.empty())
        return g_keyFilePath;
    std::string base;
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) {
        base = xdg;
    } else {
        const char *home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.config";
    }
    return base + "/" + product::kOrganization + "/" + product::kApplication + ".masterkey";
}

void setSecretKeyFilePath(const std::string &path)
{
    g_keyFilePath = path;
}

// --- key file ---------------------------------------------------------------------------------

static bool makeParentFolders(const std::string &path)
{
    for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        std::string dir = path.substr(0, pos);
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

static bool readKeyFile(const std::string &path, MasterKey *key)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()
              && st.st_size == static_cast<off_t>(kKeySize);
    if (ok && (st.st_mode & 077))
        fchmod(fd, 0600); // somebody loosened it; the key is still ours, keep it to ourselves
    if (ok)
        ok = read(fd, key->bytes, kKeySize) == static_cast<ssize_t>(kKeySize);
    close(fd);
    return ok;
}

static bool createKeyFile(const std::string &path, MasterKey *key)
{
    if (!makeParentFolders(path))
        return false;
    std::string tmp = path + ".XXXXXX";
    int fd = mkstemp(&tmp[0]); // created with mode 0600
    if (fd < 0)
        return false;
    randombytes_buf(key->bytes, kKeySize);
    bool ok = fchmod(fd, 0600) == 0
              && write(fd, key->bytes, kKeySize) == static_cast<ssize_t>(kKeySize)
              && fsync(fd) == 0;
    close(fd);
    // link() never replaces an existing file, so two processes starting at once agree on one key.
    if (ok && link(tmp.c_str(), path.c_str()) != 0)
        ok = errno == EEXIST && readKeyFile(path, key);
    unlink(tmp.c_str());
    return ok;
}

static bool keyFromFile(MasterKey *key, bool create)
{
    const std::string path = secretKeyFilePath();
    if (readKeyFile(path, key))
        return true;
    if (!create || access(path.c_str(), F_OK) == 0)
        return false; // an unreadable or damaged key file is never replaced: that would lose keys
    return createKeyFile(path, key);
}

enum class FileAnswer { Found, Missing, Damaged };

static FileAnswer keyFileState(MasterKey *key)
{
    const std::string path = secretKeyFilePath();
    if (readKeyFile(path, key))
        return FileAnswer::Found;
    struct stat st
    {
    };
    return lstat(path.c_str(), &st) != 0 && errno == ENOENT ? FileAnswer::Missing
                                                            : FileAnswer::Damaged;
}

// --- Secret Service ---------------------------------------------------------------------------

static const SecretSchema *masterKeySchema()
{
    static SecretSchema *schema =
        secret_schema_new(product::kKeyringSchema, SECRET_SCHEMA_NONE, "purpose",
                          SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    return schema;
}

// True when a session bus can be found without starting one (autolaunching a bus from a
// command-line process would leave a stray daemon behind).
static bool sessionBusKnown()
{
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return true;
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return false;
    struct stat st
    {
    };
    return stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

enum class ServiceAnswer { Found, Missing, Unavailable };

static ServiceAnswer keyFromService(MasterKey *key)
{
    if (!sessionBusKnown())
        return ServiceAnswer::Unavailable;
    GError *error = nullptr;
    gchar *text = secret_password_lookup_sync(masterKeySchema(), nullptr, &error, "purpose",
                                              "master-key", nullptr);
    if (error) {
        g_error_free(error);
        return ServiceAnswer::Unavailable;
    }
    if (!text)
        return ServiceAnswer::Missing;
    size_t len = 0;
    int rc = sodium_base642bin(key->bytes, kKeySize, text, std::strlen(text), nullptr, &len,
                               nullptr, sodium_base64_VARIANT_ORIGINAL);
    secret_password_free(text);
    // A damaged entry is reported as unusable rather than missing, so it is never overwritten.
    return rc == 0 && len == kKeySize ? ServiceAnswer::Found : ServiceAnswer::Unavailable;
}

static bool storeInService(const MasterKey &key)
{
    char text[sodium_base64_ENCODED_LEN(kKeySize, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(text, sizeof text, key.bytes, kKeySize, sodium_base64_VARIANT_ORIGINAL);
    GError *error = nullptr;
    gboolean ok = secret_password_store_sync(masterKeySchema(), SECRET_COLLECTION_DEFAULT,
                                             "Talvane master key", text, nullptr, &error, "purpose",
                                             "master-key", nullptr);
    sodium_memzero(text, sizeof text);
    if (error)
        g_error_free(error);
    return ok && !error;
}

// Whether the Secret Service is to be asked at all: not for the key-file backend, and no more
// once the automatic choice has given it up.
static bool askService(SecretBackend backend)
{
    return backend == SecretBackend::Service
           || (backend == SecretBackend::Automatic && !g_serviceGivenUp.load());
}

// The automatic choice found the service failing where a bus was there to ask it: the key file
// serves from now on, and the user is told once. Without any bus there is no service to speak
// of, and the key file is simply the store.
static void giveUpService()
{
    if (!sessionBusKnown())
        return;
    if (!g_serviceGivenUp.exchange(true))
        g_fallbackNotice.store(true);
}

static bool masterKey(MasterKey *key, bool create)
{
    if (sodium_init() < 0)
        return false;
    const SecretBackend backend = secretBackend();
    if (askService(backend)) {
        switch (keyFromService(key)) {
        case ServiceAnswer::Found:
            return true;
        case ServiceAnswer::Missing:
            if (!create)
                return false;
            randombytes_buf(key->bytes, kKeySize);
            if (storeInService(*key))
                return true;
            // The keyring's prompt for a new keyring was cancelled, or could not open.
            if (backend == SecretBackend::Service)
                return false;
            giveUpService();
            break;
        case ServiceAnswer::Unavailable:
            if (backend == SecretBackend::Service)
                return false;
            giveUpService();
            break;
        }
    }
    return keyFromFile(key, create);
}

bool secretServiceMayBeAsked()
{
    return askService(secretBackend()) && sessionBusKnown();
}

bool secretServiceGivenUp()
{
    return g_serviceGivenUp.load();
}

bool takeSecretFallbackNotice()
{
    return g_fallbackNotice.exchange(false);
}

void resetSecretServiceChoice()
{
    g_serviceGivenUp.store(false);
    g_fallbackNotice.store(false);
}

SecretStoreState secretStoreState()
{
    if (sodium_init() < 0)
        return SecretStoreState::Unavailable;
    MasterKey key;
    const SecretBackend backend = secretBackend();
    if (askService(backend)) {
        switch (keyFromService(&key)) {
        case ServiceAnswer::Found:
            return SecretStoreState::Ready;
        case ServiceAnswer::Missing:
            return SecretStoreState::Empty;
        case ServiceAnswer::Unavailable:
            if (backend == SecretBackend::Service)
                return SecretStoreState::Unavailable;
            giveUpService();
            break;
        }
    }
    switch (keyFileState(&key)) {
    case FileAnswer::Found:
        return SecretStoreState::Ready;
    case FileAnswer::Missing:
        return SecretStoreState::Empty;
    case FileAnswer::Damaged:
        break;
    }
    return SecretStoreState::Damaged;
}

int startNewSecretStore(std::string *setAside)
{
    if (secretStoreState() != SecretStoreState::Damaged)
        return -1;
    const std::string path = secretKeyFilePath();
    // The damaged file is kept under another name rather than deleted: it may still be restored
    // from elsewhere, and a user may want to look at it.
    std::string aside;
    for (int n = 0; n < 100 && aside.empty(); ++n) {
        std::string name = path + ".damaged" + (n ? "." + std::to_string(n) : std::string());
        struct stat st
        {
        };
        if (lstat(name.c_str(), &st) != 0 && errno == ENOENT)
            aside = std::move(name);
    }
    if (aside.empty() || rename(path.c_str(), aside.c_str()) != 0)
        return -1;
    if (setAside)
        *setAside = aside;
    MasterKey key;
    return createKeyFile(path, &key) ? 0 : -1;
}

// --- protection -------------------------------------------------------------------------------

bool isProtectedSecret(const std::string &text)
{
    return text.compare(0, kPrefixLength, kPrefix) == 0;
}

std::string protectSecret(const std::string &plain)
{
    MasterKey key;
    if (!masterKey(&key, true))
        return std::string();
    const size_t sealedLength =
        crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size();
    std::string sealed(sealedLength, '\0');
    auto *out = reinterpret_cast<unsigned char *>(&sealed[0]);
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.data()), plain.size(), out,
                          key.bytes);
    std::string text(sodium_base64_ENCODED_LEN(sealedLength, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(&text[0], text.size(), out, sealedLength, sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return kPrefix + text;
}

int unprotectSecret(const std::string &text, std::string *plain)
{
    if (!plain)
        return -1;
    plain->clear();
    if (!isProtectedSecret(text) || sodium_init() < 0)
        return -1;
    const char *b64 = text.c_str() + kPrefixLength;
    const size_t b64Length = text.size() - kPrefixLength;
    std::string sealed(b64Length, '\0'); // Base64 never decodes to more bytes than it has
    size_t sealedLength = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char *>(&sealed[0]), sealed.size(), b64,
                          b64Length, nullptr, &sealedLength, nullptr,
                          sodium_base64_VARIANT_ORIGINAL)
            != 0
        || sealedLength < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return -1;
    const auto *in = reinterpret_cast<const unsigned char *>(sealed.data());
    const size_t cipherLength = sealedLength - crypto_secretbox_NONCEBYTES;
    std::string out(cipherLength - crypto_secretbox_MACBYTES, '\0');
    auto opens = [&](const MasterKey &key) {
        return crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(&out[0]),
                                          in + crypto_secretbox_NONCEBYTES, cipherLength, in,
                                          key.bytes)
               == 0;
    };
    MasterKey key;
    bool opened = masterKey(&key, false) && opens(key);
    // Without a session bus the automatic choice seals under the key file; a later session whose
    // service answers must still open those texts, or the stored key would be lost.
    if (!opened && secretBackend() == SecretBackend::Automatic) {
        MasterKey fileKey;
        opened = keyFromFile(&fileKey, false) && opens(fileKey);
    }
    if (!opened)
        return -1;
    *plain = std::move(out);
    return 0;
}

// --- the secret in memory ----------------------------------------------------------------------

void wipeSecretBytes(void *p, size_t n)
{
    if (p && n > 0)
        sodium_memzero(p, n);
}

void wipeSecret(std::string &text)
{
    wipeSecretBytes(&text[0], text.size());
    text.clear();
}

void wipeDeadStack()
{
    sodium_stackzero(16 * 1024);
}

int keepSecretsOutOfDumps()
{
    int result = 0;
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_CORE, &none) != 0)
        result = -1;
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        result = -1;
    return result;
}
