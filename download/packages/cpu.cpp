// Processor detection and the small text helpers of the parsers.
#include "packages/PackageIndex.h"

#include <cstdio>
#include <memory>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace
{

constexpr uint32_t kPlatformWindows = 1; // VER_PLATFORM_WIN32_WINDOWS
constexpr uint32_t kPlatformNt = 2;      // VER_PLATFORM_WIN32_NT

struct LevelRow {
    uint16_t level;
    const char *base;
    const char *model;
    const char *longName;
};

// The NT rules: by processor level, each only for its base word.
constexpr LevelRow kNtLevels[] = {
    {1, "ppc", "601", "PPC 601"},
    {3, "i", "386", "Intel 80386"},
    {3, "ppc", "603", "PPC 603"},
    {4, "i", "486", "Intel 80486"},
    {4, "mips", "0004", "MIPS R4000"},
    {4, "ppc", "604", "PPC 604"},
    {5, "i", "586", "Intel Pentium"},
    {6, "i", "686", "Intel Pentium II or Pentium III"},
    {6, "ppc", "603+", "PPC 603+"},
    {9, "ppc", "604+", "PPC 604+"},
    {20, "ppc", "620", "PPC 620"},
    {21064, "alpha", "21064", "Alpha 21064"},
    {21066, "alpha", "21066", "Alpha 21066"},
    {21164, "alpha", "21164", "Alpha 21164"},
};

struct TypeRow {
    uint32_t type;
    const char *model;
    const char *longName;
};

// The 9x rules: by processor type.
constexpr TypeRow kWindowsTypes[] = {
    {386, "386", "Intel 80386"},
    {486, "486", "Intel 80486"},
    {586, "586", "Intel Pentium"},
};

const char *BaseWord(uint16_t architecture)
{
    switch (architecture) {
    case 0:
        return "i";
    case 1:
        return "mips";
    case 2:
        return "alpha";
    case 3:
        return "ppc";
    case 0xffff:
        return "unknown";
    default:
        return "";
    }
}

std::unique_ptr<SystemValues> &Override()
{
    static std::unique_ptr<SystemValues> values;
    return values;
}

std::unique_ptr<ProcessorRecord> &Detected()
{
    static std::unique_ptr<ProcessorRecord> record;
    return record;
}

} // namespace

ProcessorRecord ProcessorFromSystem(const SystemValues &values)
{
    ProcessorRecord record;
    std::string base = BaseWord(values.processorArchitecture);
    record.architecture = base;
    if (!values.versionKnown || values.platformId == kPlatformWindows) {
        for (const TypeRow &row : kWindowsTypes) {
            if (row.type == values.processorType) {
                record.architecture += row.model;
                record.longName = row.longName;
            }
        }
    } else if (values.platformId == kPlatformNt) {
        for (const LevelRow &row : kNtLevels) {
            if (row.level == values.processorLevel && base == row.base) {
                record.architecture += row.model;
                record.longName = row.longName;
            }
        }
    }
    record.multiprocessor = values.processorCount > 1;
    return record;
}

SystemValues MachineSystemValues()
{
    SystemValues values;
#if defined(_WIN32)
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version; // 148
    values.versionKnown = GetVersionExA(&version) != 0;
    values.platformId = values.versionKnown ? version.dwPlatformId : 0;
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    values.processorArchitecture = info.wProcessorArchitecture;
    values.processorType = info.dwProcessorType;
    values.processorLevel = info.wProcessorLevel;
    values.processorCount = info.dwNumberOfProcessors;
#endif
    return values;
}

void OverrideSystemValues(const SystemValues *values)
{
    Override().reset(values ? new SystemValues(*values) : nullptr);
    Detected().reset();
}

const ProcessorRecord &DetectCpu()
{
    std::unique_ptr<ProcessorRecord> &record = Detected();
    if (!record) {
        SystemValues values = Override() ? *Override() : MachineSystemValues();
        record.reset(new ProcessorRecord(ProcessorFromSystem(values)));
    }
    return *record;
}

std::string ProcessorName()
{
    const ProcessorRecord &cpu = DetectCpu();
    if (cpu.longName.find("Athlon") != std::string::npos)
        return "Athlon";
    return cpu.architecture;
}

void Trim(std::string &text)
{
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) {
        text.clear();
        return;
    }
    size_t end = text.find_last_not_of(' ');
    text = text.substr(start, end - start + 1);
}

void Split(const std::string &text, char separator, std::vector<std::string> &pieces)
{
    pieces.clear();
    size_t start = 0;
    while (start <= text.size()) {
        size_t at = text.find(separator, start);
        if (at == std::string::npos)
            at = text.size();
        if (at > start)
            pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::string UnsignedText(uint32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(value));
    return buffer;
}
