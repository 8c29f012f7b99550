#pragma once

#include <cstdio>
#include <cstdlib>

// An invariant of a harness: a violation aborts, so libFuzzer keeps the input.
#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "invariant violated: %s (line %d)\n", #condition, __LINE__);      \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
