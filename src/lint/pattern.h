#pragma once
// The regular expressions of text conditions and noise rules, compiled the way the voice server
// reads them: Perl-compatible, over UTF-8 text, so a '.' stands for one Chinese character and not
// for one of its bytes. Matching has a step limit, so a pattern that backtracks without end fails
// to match instead of hanging the editor; the matches made for one input share a MatchBudget, so
// a thousand such patterns cannot add up to minutes either.

#include <chrono>
#include <memory>
#include <string>

// The time all the matches for one input may take together. Each match stops at the step limit
// after some milliseconds; without a bound on the sum, a script whose branches are all such
// patterns would keep one input for seconds or minutes.
class MatchBudget
{
public:
    static constexpr std::chrono::milliseconds kDefault{300};

    explicit MatchBudget(std::chrono::milliseconds limit = kDefault);
    // Whether the time is used up; once it is, it stays so.
    bool spent() const;
    std::chrono::milliseconds limit() const { return m_limit; }

private:
    std::chrono::milliseconds m_limit;
    std::chrono::steady_clock::time_point m_deadline;
    mutable bool m_spent = false;
};

enum class MatchResult {
    NoMatch,
    Match,
    NotEvaluated, // the budget was used up before this match began
};

class Pattern
{
public:
    // Compiles text; check ok() and error() afterwards.
    explicit Pattern(const std::string &text);
    ~Pattern();
    Pattern(const Pattern &) = delete;
    Pattern &operator=(const Pattern &) = delete;

    bool ok() const { return m_code != nullptr; }
    // Why the text is no regular expression, with the position in characters; empty when ok.
    const std::string &error() const { return m_error; }
    // Whether the pattern occurs anywhere in subject; false when the pattern did not compile,
    // the subject is not UTF-8 or the step limit was reached.
    bool search(const std::string &subject) const;
    // search within budget (null: no bound but the step limit): NotEvaluated, without trying,
    // once the budget is spent.
    MatchResult search(const std::string &subject, const MatchBudget *budget) const;

private:
    void *m_code = nullptr; // pcre2_code_8, owned
    std::string m_error;
};

// A pattern as findings and reasons quote it: at most kQuotedPatternChars characters, the rest
// replaced by "…", so a pattern of megabytes does not become a line of megabytes.
constexpr size_t kQuotedPatternChars = 200;
std::string quotedPattern(const std::string &text);
