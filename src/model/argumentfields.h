#pragma once
// The field splitter and composer of a node's "argument" string, on plain bytes so they need no
// Qt (the fuzzer builds the splitter on its own). The string is UTF-8; every character either
// reacts to is ASCII.

#include <cstddef>
#include <string>
#include <vector>

// The cleaned fields of the first len bytes of text, at most maxFields of them (the last field
// takes the rest of the text); an empty list for a null or empty text or maxFields below 1.
std::vector<std::string> splitArgumentFields(const char *text, std::size_t len, int maxFields);

// The values each wrapped in single quotes and joined with one blank, as the voice server reads
// them. A backslash is written as \\ and a single quote as \', which the splitter reads back as
// the character itself; every other byte is written as it stands. Empty for no values.
std::string composeArgumentFields(const std::vector<std::string> &values);
