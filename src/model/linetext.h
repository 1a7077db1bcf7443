#pragma once
// Text taken from a script (ids, member names, messages quoting them) written into output that
// is read line by line: by people at a terminal, by git's textconv, by scripts that split on line
// feeds. An id may hold any character, so a line feed in it would start a line of its own making
// and a terminal control sequence would act on the reader's screen.

#include <string>
#include <string_view>

// The text with a backslash doubled, a line feed as "\n", a carriage return as "\r", a tab as
// "\t" and every other control character (ASCII 0-31 and 127, and the UTF-8 forms of U+0080 to
// U+009F) as "\xNN" per byte; other bytes as they are. Never fails.
std::string lineText(std::string_view text);
