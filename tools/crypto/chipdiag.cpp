// chipdiag: presence check or self-test of a VaultMesh device.
#include "tools.h"

#include "accel/vaultmesh.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <getopt.h>

namespace crypto
{

namespace
{

constexpr char kDevice[] = "/dev/vaultmesh";
constexpr char kOptionsLine[] =
    "Options: h(help) v(verbose) s<card number>(selftest) x(Diagnostic Version)\n";

int selftest(accel::DeviceSystem &devices, bool verbose, bool selftestFlag, bool pFlag, bool fFlag,
             int card)
{
    int fd = devices.Open(kDevice, O_RDWR);
    if (fd < 0) {
        std::printf("No VaultMesh device found\n");
        return -1;
    }
    if (card > 0) {
        int count = card; // the card number goes in, the count comes out
        if (devices.Ioctl(fd, accel::kVaultCount, &count) < 0)
            count = 0;
        if (count < card) {
            if (count < 2)
                std::printf("Invalid card number specified to test. Card number should be 1.\n");
            else
                std::printf("Invalid card number specified to test. Card number should be between "
                            "1 and %d.\n",
                            count);
            devices.Close(fd);
            return -1;
        }
    }
    if (pFlag || fFlag) {
        int argument = card;
        devices.Ioctl(fd, pFlag ? accel::kVaultDiagnostic : accel::kVaultFurther, &argument);
        return devices.Close(fd);
    }
    std::printf("VaultMesh Device ");
    int argument = card;
    int v =
        devices.Ioctl(fd, selftestFlag ? accel::kVaultSelfTest : accel::kVaultPresence, &argument);
    if (v == -1) {
        std::printf(selftestFlag ? "selftest failed.\n" : "not responding.\n");
        devices.Close(fd);
        return -1;
    }
    std::printf(selftestFlag ? "selftest passed.\n" : "installed.\n");
    if (verbose) {
        // |v| taken unsigned, so that the most negative value has one too.
        uint32_t a = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
        std::printf("Device type ZKD71%02x Revision %d. Driver version %x.%02x\n", a >> 24,
                    int((a >> 16) & 0xFF), (a >> 8) & 0xFF, a & 0xFF);
    }
    return devices.Close(fd);
}

} // namespace

int ChipdiagMain(int argc, char **argv, accel::DeviceSystem &devices)
{
    bool verbose = false, selftestFlag = false, pFlag = false, fFlag = false;
    int card = 0;
    optind = 0; // a fresh scan on every call
    opterr = 0;
    int option;
    while ((option = getopt(argc, argv, "s::S::vVhHp::P::f::F::?xX")) != -1) {
        switch (option) {
        case 's':
        case 'S':
        case 'p':
        case 'P':
        case 'f':
        case 'F':
            if (optarg) {
                char *end;
                long n = std::strtol(optarg, &end, 10);
                if (*end || end == optarg) {
                    std::printf("Invalid option parameter for option -%c\n", *end);
                    return 1;
                }
                card = int(n);
            }
            if (option == 's' || option == 'S') {
                selftestFlag = true;
            } else {
                (option == 'p' || option == 'P' ? pFlag : fFlag) = true;
                std::printf("Unrecognized option %c\n", option);
                std::printf("%s", kOptionsLine);
            }
            break;
        case 'v':
        case 'V':
            verbose = true;
            break;
        case 'x':
        case 'X':
            std::printf("Diagnostic version %x.%02x\n", 1, 4);
            break;
        default:
            std::printf("%s", kOptionsLine);
            return 0;
        }
    }
    int result = selftest(devices, verbose, selftestFlag, pFlag, fFlag, card);
    std::fflush(stdout);
    return result & 0xFF;
}

} // namespace crypto
