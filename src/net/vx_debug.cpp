#include "net/vx_debug.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#endif

namespace {
vx_debug_hook g_hook = vx_default_hook;
int g_fatalPauseMs = 100000;
} // namespace

static void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// True when the process has a standard-error stream to write to.
static bool hasStandardError()
{
#ifdef _WIN32
    // A GUI process starts without one; nobody would see the text unless it is shown.
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    return h != nullptr && h != INVALID_HANDLE_VALUE;
#else
    // Here there is always a standard-error descriptor unless it was closed; then the text is
    // simply lost, as there is nobody to show it to.
    return fcntl(2, F_GETFD) != -1;
#endif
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
    if (hasStandardError()) {
        std::fprintf(stderr, "%s %s:%d %s\n", function ? function : "", file ? file : "", line,
                     text ? text : "");
        std::fflush(stderr);
    } else {
#ifdef _WIN32
        char shown[4096];
        std::snprintf(shown, sizeof shown, "%s %s:%d %s\n", function ? function : "",
                      file ? file : "", line, text ? text : "");
        MessageBoxA(nullptr, shown, "vx_default_hook", MB_OK | MB_ICONERROR);
#endif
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
