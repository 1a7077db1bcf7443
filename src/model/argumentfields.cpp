#include "model/argumentfields.h"

#include <utility>

// The raw fields as [begin, end) byte ranges. A quote protects blanks from ending a field and a
// backslash protects the next byte; cleaning resolves both afterwards.
static std::vector<std::pair<std::size_t, std::size_t>> fieldRanges(const char *text,
                                                                    std::size_t len, int maxFields)
{
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t begin = pos;
        while (pos < len && text[pos] == ' ')
            ++pos;
        if (static_cast<int>(ranges.size()) + 1 >= maxFields) {
            ranges.emplace_back(begin, len);
            break;
        }
        bool quoted = false;
        while (pos < len) {
            const char c = text[pos];
            if (c == '\\') {
                pos += 2;
                continue;
            }
            if (c == '\'')
                quoted = !quoted;
            else if (c == ' ' && !quoted)
                break;
            ++pos;
        }
        if (pos > len)
            pos = len; // a backslash as the very last byte
        ranges.emplace_back(begin, pos);
        while (pos < len && text[pos] == ' ')
            ++pos;
        if (pos >= len)
            break;
    }
    return ranges;
}

static char escapedChar(char c)
{
    switch (c) {
    case '\'':
    case '"':
    case '\\':
        return c;
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 's':
        return ' ';
    case 't':
        return '\t';
    default:
        return 0;
    }
}

// Resolves escapes and quoted runs of one raw field. Blanks outside a run are held back until
// more text follows, which drops trailing blanks without touching quoted ones.
static std::string cleanField(const char *p, std::size_t len)
{
    std::size_t i = 0;
    while (i < len && p[i] == ' ')
        ++i;
    // A quote opens a run only when a later quote can close it.
    std::size_t lastQuote = len;
    for (std::size_t k = len; k > i; --k) {
        if (p[k - 1] == '\'') {
            lastQuote = k - 1;
            break;
        }
    }

    std::string out;
    out.reserve(len - i);
    std::size_t heldBlanks = 0;
    bool inRun = false;
    auto put = [&](char c) {
        out.append(heldBlanks, ' ');
        heldBlanks = 0;
        out.push_back(c);
    };
    for (; i < len; ++i) {
        const char c = p[i];
        if (c == '\\') {
            const char e = i + 1 < len ? escapedChar(p[i + 1]) : 0;
            if (e != 0) {
                put(e);
                ++i;
            } else {
                put('\\');
            }
            continue;
        }
        if (c == '\'') {
            if (inRun)
                inRun = false;
            else if (lastQuote < len && i < lastQuote)
                inRun = true;
            else
                put(c);
            continue;
        }
        if (c == ' ' && !inRun) {
            ++heldBlanks;
            continue;
        }
        put(c);
    }
    return out;
}

std::vector<std::string> splitArgumentFields(const char *text, std::size_t len, int maxFields)
{
    std::vector<std::string> fields;
    if (text == nullptr || len == 0 || maxFields < 1)
        return fields;
    for (const auto &r : fieldRanges(text, len, maxFields))
        fields.push_back(cleanField(text + r.first, r.second - r.first));
    return fields;
}

std::string composeArgumentFields(const std::vector<std::string> &values)
{
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string &v = values[i];
        if (i > 0)
            out.push_back(' ');
        out.push_back('\'');
        for (const char c : v) {
            if (c == '\\' || c == '\'')
                out.push_back('\\');
            out.push_back(c);
        }
        out.push_back('\'');
    }
    return out;
}
