// One fuzz input through every pass over the configuration text.  Built
// into the bounded fuzz test; with clang it also links as a libFuzzer target.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
