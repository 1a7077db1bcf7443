/*
 * Wraps PCRE2's 8-bit library so that a compiled expression lives exactly as long as its Pattern,
 * while a failed compile leaves a readable message instead. Each match creates and frees its own
 * scratch data. A budget is looked at only before a match begins, so one already running ends by
 * its step limit.
 */
#include "lint/pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdio>

static pcre2_code *code(void *p)
{
    return static_cast<pcre2_code *>(p);
}

Pattern::Pattern(const std::string &text)
{
    int errorCode = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code *c = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                  PCRE2_UTF | PCRE2_UCP, &errorCode, &offset, nullptr);
    if (c == nullptr) {
        PCRE2_UCHAR buf[256];
        if (pcre2_get_error_message(errorCode, buf, sizeof buf) < 0)
            buf[0] = 0;
        // The offset counts bytes; a position in characters is what the designer sees.
        size_t chars = 0;
        // Bytes of the form 10xxxxxx continue a character and are skipped: in "中文(" a byte offset
        // of 7 becomes 3 characters.
        for (size_t i = 0; i < offset && i < text.size(); ++i) {
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
                ++chars;
        }
        char pos[32];
        std::snprintf(pos, sizeof pos, "%zu", chars);
        m_error = std::string(reinterpret_cast<const char *>(buf)) + " (第" + pos + "个字符处)";
        return;
    }
    m_code = c;
}

Pattern::~Pattern()
{
    pcre2_code_free(code(m_code));
}

MatchBudget::MatchBudget(std::chrono::milliseconds limit)
    : m_limit(limit), m_deadline(std::chrono::steady_clock::now() + limit)
{
}

bool MatchBudget::spent() const
{
    // Once the deadline has passed the flag sticks, and later calls no longer read the clock.
    if (!m_spent && std::chrono::steady_clock::now() >= m_deadline)
        m_spent = true;
    return m_spent;
}

MatchResult Pattern::search(const std::string &subject, const MatchBudget *budget) const
{
    if (budget != nullptr && budget->spent())
        return MatchResult::NotEvaluated;
    return search(subject) ? MatchResult::Match : MatchResult::NoMatch;
}

std::string quotedPattern(const std::string &text)
{
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // The test turns true at the first byte of character 201, so the cut never splits a
        // character and a text of exactly 200 comes back whole.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == kQuotedPatternChars)
            return text.substr(0, i) + "…";
    }
    return text;
}

bool Pattern::search(const std::string &subject) const
{
    if (m_code == nullptr)
        return false;
    pcre2_match_data *md = pcre2_match_data_create_from_pattern(code(m_code), nullptr);
    pcre2_match_context *mc = pcre2_match_context_create(nullptr);
    if (md == nullptr || mc == nullptr) {
        // One of the two may be null here; PCRE2's free functions accept that.
        pcre2_match_data_free(md);
        pcre2_match_context_free(mc);
        return false;
    }
    pcre2_set_match_limit(mc, 1000000);
    pcre2_set_depth_limit(mc, 10000);
    const int rc = pcre2_match(code(m_code), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                               subject.size(), 0, 0, md, mc);
    pcre2_match_data_free(md);
    pcre2_match_context_free(mc);
    // No match, invalid UTF-8 and a reached limit are all negative codes, so each of them comes
    // out as false.
    return rc >= 0;
}
