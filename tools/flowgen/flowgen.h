#pragma once
// Deterministic generator of realistic flow documents, for benchmarks and screenshots.

#include <cstdint>
#include <string>

// The indented text of a flow document with a "Start" node and nodes-1 further nodes ("F1"..,
// with some "G1".. global nodes), their links, and "global", "kb" and "prompt" sections. The
// same nodes and seed always give the same bytes; an empty text when memory runs out.
std::string generateFlowDocument(int nodes, uint32_t seed);
