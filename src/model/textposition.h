#pragma once
// Where a byte offset lies in a text, for telling the user where a file stops being readable.
// No Qt here.

#include <cstddef>
#include <string>

struct TextPosition
{
    size_t line = 1;     // 1-based
    size_t column = 1;   // 1-based, in UTF-8 characters
    std::string excerpt; // the line's text around the position, at most about 60 characters
    size_t marker = 0;   // the position's character index within excerpt
};

// The line and column of offset within text[0, len) (an offset past the end counts as the end),
// with an excerpt of the line around it. Lines end at LF; a CR before the LF is not shown.
TextPosition textPosition(const char *text, size_t len, size_t offset);
