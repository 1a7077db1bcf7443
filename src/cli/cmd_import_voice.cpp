/*
 * Converts each named WAV file in place and reports the outcome per file. One failure does not
 * stop the rest: the remaining files are still tried, and the exit status becomes 1 at the end.
 * Bad usage gives 2 before any file is touched.
 */
#include "commands.h"

#include "voice/voiceimport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

static void usage()
{
    std::fprintf(stderr, "usage: talvane-cli import-voice FILE...\n"
                         "converts each WAV file in place to 8 kHz mono 16-bit PCM without the\n"
                         "silence at both ends\n");
}

int cmdImportVoice(int argc, char **argv)
{
    std::vector<const char *> files;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        if (options && std::strcmp(argv[i], "--") == 0) {
            options = false;
        } else if (options && argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "talvane-cli import-voice: unknown option %s\n", argv[i]);
            usage();
            return 2;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) {
        usage();
        return 2;
    }

    int status = 0;
    for (const char *file : files) {
        size_t kept = 0;
        VoiceImportResult rc = VoiceImportRefused;
        // Cleared so that an error left by an earlier file is not reported for this one; the
        // reason is read right after the call, before any printing can change errno.
        errno = 0;
        importVoiceFile(file, &rc, &kept);
        const char *reason = errno ? std::strerror(errno) : "unknown error";
        switch (rc) {
        case VoiceImportDone:
            std::printf("%s: %zu samples kept\n", file, kept);
            std::fflush(stdout);
            // Continues the for loop, not the switch, and so skips the status = 1 that every break
            // leads to.
            continue;
        case VoiceImportRefused:
            std::fprintf(stderr, "%s: 文件格式不支持！\n", file);
            break;
        case VoiceImportOpenFailed:
            std::fprintf(stderr, "%s: cannot open: %s\n", file, reason);
            break;
        case VoiceImportNotRegular:
            std::fprintf(stderr, "%s: cannot open: not a regular file\n", file);
            break;
        case VoiceImportWriteFailed:
            // The file is left as it was.
            std::fprintf(stderr, "%s: not rewritten: %s\n", file, reason);
            break;
        }
        status = 1;
    }
    return status;
}
