#pragma once
// The regular expressions of text conditions and noise rules, compiled the way the voice server
// reads them: Perl-compatible, over UTF-8 text, so a '.' stands for one Chinese character and not
// for one of its bytes. Matching has a step limit, so a pattern that backtracks without end fails
// to match instead of hanging the editor.

#include <memory>
#include <string>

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

private:
    void *m_code = nullptr; // pcre2_code_8, owned
    std::string m_error;
};
