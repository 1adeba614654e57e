#include "fuzz_params.h"

#include "winsetup/setup_params.h"

#include <cstdlib>
#include <string>

using namespace winsetup;

namespace
{

// A code page stepper as CharNextA does it for a double-byte code page.
const char *nextDoubleByte(const char *text)
{
    if (!*text)
        return text;
    if (static_cast<unsigned char>(*text) >= 0x81 && text[1])
        return text + 2;
    return text + 1;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::string text = input.c_str(); // as a C string, to its first NUL

    for (NextChar next : {NextByte, nextDoubleByte}) {
        OptionScan scan = ScanOptions(text.c_str(), next);
        check(scan.rest.size() <= text.size());
        check(scan.job != kNoJob || scan.rest.empty());
        SetupParams from_rest = ParseParams(scan.rest);
        check(!from_rest.used || from_rest.path.size() <= scan.rest.size());
    }

    // The first line as the program reads it: at most 259 characters.
    std::string line = text.substr(0, std::min(text.size(), kParamsLineLimit));
    const size_t end = line.find('\n');
    if (end != std::string::npos)
        line.resize(end + 1);
    SetupParams params = ParseParams(line);
    check(params.path.size() <= line.size() && params.image1.size() <= line.size());
    std::vector<std::string> images{params.image1, params.image2};
    std::string list = ImageListText(params.path, images);
    check(list.size() <= params.path.size() * 2 + line.size() * 2 + 64);
    BuildParamsLine(params.path, images);

    for (const std::string &name : ReadListLines(input)) {
        check(name.find('\n') == std::string::npos && name.find('\r') == std::string::npos);
        if (IsSafeListedName(name)) {
            check(name.find(':') == std::string::npos && name[0] != '\\' && name[0] != '/');
            RequiredFile file = SplitRequiredFile(name);
            check(file.directory.size() + file.name.size() >= name.size());
        }
        IsCopyOnlyName(name);
        StaysInPackageFolder(name);
    }
    return 0;
}
