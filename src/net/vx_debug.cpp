#include "net/vx_debug.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>

namespace {
vx_debug_hook g_hook = vx_default_hook;
int g_fatalPauseMs = 100000;
} // namespace

static void sleepMs(int ms)
{
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

vx_debug_hook vx_set_debug_hook(vx_debug_hook hook)
{
    vx_debug_hook old = g_hook;
    g_hook = hook ? hook : vx_default_hook;
    return old;
}

int vx_set_fatal_pause_ms(int ms)
{
    int old = g_fatalPauseMs;
    g_fatalPauseMs = ms < 0 ? 0 : ms;
    return old;
}

void vx_default_hook(const char *file, const char *function, int line, int level, const char *text)
{
    // On this platform there is always a standard-error stream to write to (it may be closed;
    // then the text is simply lost, as there is nobody to show it to).
    if (fcntl(2, F_GETFD) != -1) {
        std::fprintf(stderr, "%s %s:%d %s\n", function ? function : "", file ? file : "", line,
                     text ? text : "");
        std::fflush(stderr);
    }
    if (level > 0) {
        sleepMs(g_fatalPauseMs);
        // A fatal report is a failure: the exit status must say so.
        std::exit(1);
    }
}

void vx_vdebug(const char *file, const char *function, int line, int level, const char *format,
               va_list args)
{
    char area[4096];
    va_list again;
    va_copy(again, args);
    int n = format ? std::vsnprintf(area, sizeof area, format, args) : -1;
    char *heap = nullptr;
    const char *text = area;
    if (n <= 0) {
        text = "vx_vdebug vsnprintf return < 0";
    } else if (n >= static_cast<int>(sizeof area) && n < 131072) {
        heap = static_cast<char *>(std::malloc(static_cast<size_t>(n) + 1));
        if (heap) {
            std::vsnprintf(heap, static_cast<size_t>(n) + 1, format, again);
            text = heap;
        }
    }
    va_end(again);
    g_hook(file, function, line, level, text);
    std::free(heap);
}

void vx_debug(const char *file, const char *function, int line, int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vx_vdebug(file, function, line, level, format, args);
    va_end(args);
}
