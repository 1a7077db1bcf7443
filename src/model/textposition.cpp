/*
 * Turns a byte offset into a line, a column and a short excerpt for display. One scan finds the
 * line's start, the offset is moved back to a character boundary, and the excerpt then grows
 * outwards from it by whole UTF-8 characters without leaving the line.
 */
#include "model/textposition.h"

namespace {

constexpr size_t kContextChars = 30; // characters shown on each side of the position

bool isContinuation(unsigned char c)
{
    // UTF-8 continuation bytes have the form 10xxxxxx; counting the other bytes therefore counts
    // characters.
    return (c & 0xC0) == 0x80;
}

// The start of the UTF-8 character before p, never before begin.
size_t previousChar(const char *text, size_t begin, size_t p)
{
    if (p <= begin)
        return begin;
    --p;
    while (p > begin && isContinuation(static_cast<unsigned char>(text[p])))
        --p;
    return p;
}

size_t nextChar(const char *text, size_t end, size_t p)
{
    if (p >= end)
        return end;
    ++p;
    while (p < end && isContinuation(static_cast<unsigned char>(text[p])))
        ++p;
    return p;
}

} // namespace

TextPosition textPosition(const char *text, size_t len, size_t offset)
{
    TextPosition pos;
    if (!text)
        return pos;
    if (offset > len)
        offset = len;
    size_t lineStart = 0;
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++pos.line;
            lineStart = i + 1;
        }
    }
    // Never split a character: an offset inside one belongs to that character.
    while (offset > lineStart && offset < len
           && isContinuation(static_cast<unsigned char>(text[offset])))
        --offset;
    for (size_t i = lineStart; i < offset; ++i) {
        if (!isContinuation(static_cast<unsigned char>(text[i])))
            ++pos.column;
    }
    size_t lineEnd = offset;
    while (lineEnd < len && text[lineEnd] != '\n')
        ++lineEnd;
    // Requiring lineEnd to be past offset keeps the excerpt's end from falling before the
    // position.
    if (lineEnd > lineStart && lineEnd > offset && text[lineEnd - 1] == '\r')
        --lineEnd;

    size_t from = offset;
    for (size_t n = 0; n < kContextChars && from > lineStart; ++n)
        from = previousChar(text, lineStart, from);
    size_t to = offset;
    for (size_t n = 0; n < kContextChars && to < lineEnd; ++n)
        to = nextChar(text, lineEnd, to);
    // Leading indentation says nothing.
    while (from < offset && (text[from] == ' ' || text[from] == '\t'))
        ++from;
    pos.excerpt.assign(text + from, to - from);
    // Counted after the indentation is trimmed, so marker matches the excerpt as stored.
    for (size_t i = from; i < offset; ++i) {
        if (!isContinuation(static_cast<unsigned char>(text[i])))
            ++pos.marker;
    }
    return pos;
}
