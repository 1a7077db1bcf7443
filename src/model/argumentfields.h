#pragma once
// The field splitter of a node's "argument" string, on plain bytes so it needs no Qt (the fuzzer
// builds it on its own). The string is UTF-8; every character the splitter reacts to is ASCII.

#include <cstddef>
#include <string>
#include <vector>

// The cleaned fields of the first len bytes of text, at most maxFields of them (the last field
// takes the rest of the text); an empty list for a null or empty text or maxFields below 1.
std::vector<std::string> splitArgumentFields(const char *text, std::size_t len, int maxFields);
