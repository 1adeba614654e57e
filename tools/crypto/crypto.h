// What the accelerator tools share: the card library's result texts and the
// exit status of a result code.
//
// A process exit status keeps only eight bits, and many of the card
// library's codes and the self-test's own results have a zero low byte, so a
// plain cast would report their failures as success.  ExitStatus keeps the
// low byte where it is not zero and gives every listed code whose low byte
// is zero a status of its own:
//   0x11000000..0x16000000 (self-test results)  101..106
//   0x10000200 (no connection handle)            112
//   0x10020000..0x10090000                       122..129 (0x10050000 125)
//   any other code with a zero low byte          255
#pragma once

#include <cstdint>

namespace crypto
{

int ExitStatus(uint32_t code);

// printErrorMessage's text of a card library code (no newline).
const char *ErrorText(uint32_t code, char *buffer, unsigned size);

} // namespace crypto
