// One fuzz input through every pass over the configuration text.  The
// bounded fuzz test calls it; it has libFuzzer's entry name, so the same file
// also links into a libFuzzer build.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
