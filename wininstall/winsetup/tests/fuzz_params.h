// One fuzz input through the setup program's readers of outside text: the
// option scan, the parameters line, the image list and the file lists.  The
// bounded fuzz test calls it; it has libFuzzer's entry name, so the same file
// links into a libFuzzer build too.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
