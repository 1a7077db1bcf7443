#pragma once
// A small test runner for the core's portable tests, which run where Qt Test is not available
// (the Windows build of the core, under wine): named cases, checks that report the file, line
// and both values, and a main that runs every case and fails when any check failed.

#include <cstdio>
#include <string>
#include <vector>

namespace check {

struct Case
{
    const char *name;
    void (*run)();
};

std::vector<Case> &cases();
void fail(const char *file, int line, const std::string &what);
// The row of a table a case is checking, named in the failure messages; empty outside tables.
void setRow(const std::string &row);

struct Register
{
    Register(const char *name, void (*run)()) { cases().push_back({name, run}); }
};

inline std::string show(const std::string &s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        }
    }
    return out + "\"";
}
inline std::string show(const char *s)
{
    return s ? show(std::string(s)) : std::string("null");
}
inline std::string show(long long v)
{
    return std::to_string(v);
}
inline std::string show(unsigned long long v)
{
    return std::to_string(v);
}
inline std::string show(int v)
{
    return std::to_string(v);
}
inline std::string show(unsigned v)
{
    return std::to_string(v);
}
inline std::string show(bool v)
{
    return v ? "true" : "false";
}

template <typename A, typename B>
bool equal(const A &a, const B &b, const char *ea, const char *eb, const char *file, int line)
{
    if (a == b)
        return true;
    fail(file, line, std::string(ea) + " == " + eb + ": " + show(a) + " vs " + show(b));
    return false;
}

} // namespace check

#define TEST_CASE(name)                                                                            \
    static void name();                                                                            \
    static check::Register register_##name(#name, name);                                           \
    static void name()
#define CHECK(cond) ((cond) ? true : (check::fail(__FILE__, __LINE__, #cond), false))
#define CHECK_EQ(a, b) check::equal((a), (b), #a, #b, __FILE__, __LINE__)
