/*
 * Makes one pass over the bytes: an escaped byte ends its turn with continue, and whatever reaches
 * the loop's end is copied unchanged.
 */
#include "model/linetext.h"

namespace {

void putHex(std::string *out, unsigned char c)
{
    static const char kDigits[] = "0123456789abcdef";
    *out += "\\x";
    *out += kDigits[c >> 4];
    *out += kDigits[c & 15];
}

} // namespace

std::string lineText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the c < 0x20 test
        // below.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        // Doubling keeps a backslash followed by n in the text distinct from an escaped line feed.
        case '\\':
            out += "\\\\";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\t':
            out += "\\t";
            continue;
        default:
            break;
        }
        if (c < 0x20 || c == 0x7f) {
            putHex(&out, c);
            continue;
        }
        // The C1 controls (U+0080..U+009F, NEL among them) are 0xC2 0x80..0x9F in UTF-8.
        if (c == 0xc2 && i + 1 < text.size()) {
            const unsigned char next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) {
                putHex(&out, c);
                putHex(&out, next);
                ++i;
                continue;
            }
        }
        out += char(c);
    }
    return out;
}
