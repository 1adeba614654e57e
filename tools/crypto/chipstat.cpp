// chipstat: the VaultMesh devices' operation counters and their rates.
#include "tools.h"

#include "kesra.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace crypto
{

namespace
{

constexpr char kDevice[] = "/dev/vaultmesh";
constexpr int kMaxDevices = 128;
constexpr unsigned kCounters = 14;

enum Word : unsigned {
    kEncBytes = 2,
    kDecBytes = 3,
    kIke = 5,
    kDhp = 7,
    kDhs = 8,
    kRsaPublic = 9,
    kRsaPrivate = 10,
    kDsaSign = 11,
    kDsaVerify = 12,
};

struct Record {
    uint32_t words[kCounters];
};

struct Rate {
    double words[kCounters];
    double dh, rsa, dsa;
};

struct Settings {
    unsigned interval = 3;
    int device = 0; // from 1; 0 all
    bool bulk = false, loop = false, verbose = false;
};

Record current[kMaxDevices], previous[kMaxDevices];
Rate rates[kMaxDevices];

void stats_helpInfo()
{
    std::printf("\nZKD Statistics Diagnostic\n");
    std::printf("Usage Information:\n\n");
    std::printf("\t-l\t\tLoop mode. The diagnostic continues to collect and\n\t\t\tdisplay "
                "statistics until cancelled by the user.\n\n");
    std::printf("\t-i [num]\tSet interval. Adjust the interval used in loop mode to\n\t\t\tsample "
                "and display new statistics.\n\n");
    std::printf("\t-v\t\tVerbose mode. Show more detailed statistics information\n\t\t\tincluding "
                "rate information.\n\n");
    std::printf("\t-s [num]\tShow statistics for specified device only. Default is\n\t\t\tall "
                "devices.\n\n");
    std::printf("\t-c\t\tShow statistics for crypto operations. Default is key\n\t\t\toperations "
                "only.\n\n");
    std::printf("\t-h\t\tDisplay usage information.\n\n");
}

int stats_numDevices()
{
    int handle = kesra_open(kDevice);
    if (handle <= 0) {
        std::printf("Failed to open %s\n.", kDevice);
        return -1;
    }
    int count = -1;
    if (kesra_numDevices_ioctl(handle, &count) < 0)
        count = -1;
    kesra_close(handle);
    return count;
}

// Differences in 32 bits, so that a counter that wrapped gives the small
// difference.
double stats_rateCalc(uint32_t now, uint32_t before, unsigned interval)
{
    return double(uint32_t(now - before)) / double(interval);
}

void stats_computeRate(int i, unsigned interval)
{
    const uint32_t *now = current[i].words, *before = previous[i].words;
    for (unsigned w = 0; w < kCounters; ++w)
        rates[i].words[w] = stats_rateCalc(now[w], before[w], interval);
    rates[i].dh = stats_rateCalc(now[kDhp] + now[kDhs], before[kDhp] + before[kDhs], interval);
    rates[i].rsa = stats_rateCalc(now[kRsaPublic] + now[kRsaPrivate],
                                  before[kRsaPublic] + before[kRsaPrivate], interval);
    rates[i].dsa = stats_rateCalc(now[kDsaSign] + now[kDsaVerify],
                                  before[kDsaSign] + before[kDsaVerify], interval);
}

void stats_printHeaderSimple()
{
    std::printf("ZKD 71xx Statistics - Public Key Operations\n\n");
    std::printf(" Dev");
    std::printf("          IKE");
    std::printf("        RSA");
    std::printf("         DH");
    std::printf("        DSA");
    std::printf("\n----------------------------------------------------\n");
}

void stats_printHeaderVerbose()
{
    std::printf("ZKD 71xx Statistics - Public Key Operations\n\n");
    std::printf(" Dev");
    for (const char *label : {"         IKE", "       DHP", "       DHS", "      RPub",
                              "      RPrv", "        DS", "        DV"})
        std::printf("%s", label);
    std::printf(
        "\n------------------------------------------------------------------------------\n");
}

void stats_printHeaderBulk()
{
    std::printf("ZKD 71xx Statistics - Bulk Crypto Operations\n\n");
    std::printf(" Dev");
    std::printf("              Enc B");
    std::printf("               Dec B");
    std::printf("\n----------------------------------------------\n");
}

// Counters print unsigned: past 2^31 they would show negative otherwise.
void stats_printRowSimple(int i)
{
    const uint32_t *w = current[i].words;
    std::printf("%4d ", i + 1);
    std::printf("|%11u |", w[kIke]);
    std::printf("%9u |", w[kRsaPublic] + w[kRsaPrivate]);
    std::printf("%9u |", w[kDhp] + w[kDhs]);
    std::printf("%9u |", w[kDsaSign] + w[kDsaVerify]);
    std::printf("\n     ");
    std::printf("|%11.2f |", rates[i].words[kIke]);
    std::printf("%9.2f |", rates[i].rsa);
    std::printf("%9.2f |", rates[i].dh);
    std::printf("%9.2f |", rates[i].dsa);
    std::printf("\n\n");
}

void stats_printRowVerbose(int i)
{
    const uint32_t *w = current[i].words;
    const unsigned columns[] = {kDhp, kDhs, kRsaPublic, kRsaPrivate, kDsaSign, kDsaVerify};
    std::printf("%4d ", i + 1);
    std::printf("|%10u |", w[kIke]);
    for (unsigned c : columns)
        std::printf("%8u |", w[c]);
    std::printf("\n     ");
    std::printf("|%10.2f |", rates[i].words[kIke]);
    for (unsigned c : columns)
        std::printf("%8.2f |", rates[i].words[c]);
    std::printf("\n\n");
}

void stats_printRowBulk(int i)
{
    const uint32_t *w = current[i].words;
    std::printf("%4d ", i + 1);
    std::printf("|%18u |", w[kEncBytes]);
    std::printf("%18u |", w[kDecBytes]);
    std::printf("\n     ");
    std::printf("|%18.2f |", rates[i].words[kEncBytes]);
    std::printf("%18.2f |", rates[i].words[kDecBytes]);
    std::printf("\n\n");
}

// The outside command, with an argument list.
void Clear()
{
    std::fflush(stdout);
    char name[] = "clear";
    char *argv[] = {name, nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, name, nullptr, nullptr, argv, environ) == 0)
        waitpid(pid, nullptr, 0);
}

void stats_printTableVerbose(int first, int last)
{
    stats_printHeaderVerbose();
    for (int i = first; i <= last; ++i)
        stats_printRowVerbose(i);
}

void stats_printTableSimple(int first, int last)
{
    stats_printHeaderSimple();
    for (int i = first; i <= last; ++i)
        stats_printRowSimple(i);
}

void stats_printTable(const Settings &settings, int first, int last)
{
    Clear();
    if (settings.bulk) {
        stats_printHeaderBulk();
        for (int i = first; i <= last; ++i)
            stats_printRowBulk(i);
    } else if (settings.verbose) {
        stats_printTableVerbose(first, last);
    } else {
        stats_printTableSimple(first, last);
    }
    std::fflush(stdout);
}

bool Number(const char *text, long &value)
{
    char *end;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0';
}

} // namespace

int ChipstatMain(int argc, char **argv, accel::DeviceSystem &devices)
{
    kesra_use_devices(&devices);
    std::memset(current, 0, sizeof current);
    std::memset(previous, 0, sizeof previous);
    std::memset(rates, 0, sizeof rates);

    int count = stats_numDevices();
    Settings settings;
    optind = 0;
    opterr = 0;
    int option;
    while ((option = getopt(argc, argv, "lLi:I:vVs:S:cCkKdDhH?")) != -1) {
        long value;
        switch (std::tolower(option)) {
        case 'l':
            settings.loop = true;
            break;
        case 'i':
            settings.verbose = true;
            if (Number(optarg, value) && value > 0)
                settings.interval = unsigned(value);
            break;
        case 'v':
            settings.verbose = true;
            break;
        case 's':
            if (!Number(optarg, value)) {
                std::printf("Invalid card number.\n");
                return 1;
            }
            settings.device = value < 0 || value > kMaxDevices ? -1 : int(value);
            if (value == 0)
                settings.device = -1;
            break;
        case 'c':
            settings.bulk = true;
            break;
        case 'k':
            settings.bulk = false;
            break;
        case 'd':
            break;
        case 'h':
            stats_helpInfo();
            return 0;
        default:
            stats_helpInfo();
            // -? asks for the help; an unknown option gets it with status 1.
            return optopt == '?' || optopt == 0 ? 0 : 1;
        }
    }

    int handle = kesra_open(kDevice);
    if (handle <= 0) {
        std::printf("Failed to open %s\n.", kDevice);
        return 255;
    }
    if (count < 0) {
        std::printf("Failed to read the number of devices.\n");
        kesra_close(handle);
        return 1;
    }
    if (settings.device < 0 || settings.device > count) {
        if (count == 0 || count == 1)
            std::printf("Invalid card number specified. Card number should %d.\n", count);
        else
            std::printf("Invalid card number specified. Card number should be between 1 and %d.\n",
                        count);
        kesra_close(handle);
        return 1;
    }
    int shown = count;
    if (count > kMaxDevices) {
        std::fprintf(stderr, "chipstat: %d devices; the first %d are shown\n", count, kMaxDevices);
        shown = kMaxDevices;
    }
    int first = settings.device ? settings.device - 1 : 0;
    int last = settings.device ? settings.device - 1 : shown - 1;

    bool firstSample = true;
    for (;;) {
        for (int i = first; i <= last; ++i) {
            int result = kesra_stats_ioctl(handle, i, current[i].words);
            if (result < 0) {
                std::printf("kesra_stats_ioctl failed (%d)", result);
                std::fflush(stdout);
                kesra_close(handle);
                return 1;
            }
        }
        for (int i = first; i <= last; ++i) {
            if (firstSample)
                std::memset(&rates[i], 0, sizeof rates[i]);
            else
                stats_computeRate(i, settings.interval);
        }
        firstSample = false;
        stats_printTable(settings, first, last);
        if (!settings.loop)
            break;
        devices.Sleep(settings.interval);
        std::memcpy(previous, current, sizeof current);
    }
    return kesra_close(handle) & 0xFF;
}

} // namespace crypto
