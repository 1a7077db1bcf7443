#pragma once
// The process-wide report hook of the vx_ layer. Only internal failures that the caller cannot
// see in a result code are reported here (today: a failed buffer allocation).

#include <cstdarg>

// The C99 printf the formats are written for; mingw-w64 calls it gnu_printf (its plain printf
// means the Microsoft runtime's, which lacks %zd).
#ifdef __MINGW32__
#define VX_PRINTF_FORMAT gnu_printf
#else
#define VX_PRINTF_FORMAT printf
#endif

// A report: where it comes from, how grave it is (above 0: fatal) and the formatted text.
typedef void (*vx_debug_hook)(const char *file, const char *function, int line, int level,
                              const char *text);

// Formats the report like printf and hands it to the current hook; never fails.
void vx_debug(const char *file, const char *function, int line, int level, const char *format, ...)
    __attribute__((format(VX_PRINTF_FORMAT, 5, 6)));
// As vx_debug with an argument list; args is left unspecified afterwards as with vprintf.
void vx_vdebug(const char *file, const char *function, int line, int level, const char *format,
               va_list args) __attribute__((format(VX_PRINTF_FORMAT, 5, 0)));

// Writes "function file:line text" to standard error (on Windows, a process without a standard
// error handle shows it in a message box as well); for a level above 0 it pauses (so a person
// watching can read it) and then ends the process with exit status 1.
void vx_default_hook(const char *file, const char *function, int line, int level, const char *text);

// Installs hook as the process-wide hook (null restores vx_default_hook); returns the previous
// one. Meant to be called once at start-up (or by a test), before any report.
vx_debug_hook vx_set_debug_hook(vx_debug_hook hook);

// The pause before a fatal report ends the process, in milliseconds (100000 unless changed);
// negative values count as 0. Returns the previous value.
int vx_set_fatal_pause_ms(int ms);
