// Terminal bytes through the layer's decoder, the BIOS keyboard and mouse
// driver and the screen's input: whatever comes, a key, a record or
// nothing, and no access outside the machine.
#include "screen.h"

#include "dos.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TDOSScreen *screen = [] {
        dos::Options o;
        o.headless = true;
        dos::machine::boot(o);
        return new TDOSScreen;
    }();
    dos::machine::feed(std::string(reinterpret_cast<const char *>(data), size));
    uint16_t code;
    int16_t a, b;
    for (int round = 0; round < 2; ++round) {
        while (screen->GetInput(code, a, b, 0)) {
        }
        dos::machine::advance(100);
    }
    return 0;
}
