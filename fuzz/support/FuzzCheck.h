// A property every input must keep. A broken one aborts, which the fuzzing
// engine and the replay driver both report as a finding with its input.
#pragma once

#include <cstdio>
#include <cstdlib>

#define KYRAX_FUZZ_CHECK(condition)                                                                     \
    do {                                                                                                \
        if (!(condition)) {                                                                             \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition);       \
            std::abort();                                                                               \
        }                                                                                               \
    } while (false)
