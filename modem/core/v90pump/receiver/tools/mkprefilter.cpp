// Writes the pre-filter's tables: the reference loops of each codec's table
// and the coefficient sets that flatten them.
//
// The rule.  The line-probing result P holds the received level in dB of
// the probing tone k at 150 (k + 1) Hz; a loop's profile is
// d(i) = P[14] - P[15 + i], i = 0 to 5: its loss at 2400 to 3150 Hz above
// its loss at 2250 Hz.  Our loops are a cable of a length in kft (a loss
// of 3 dB per kft at 1 kHz, rising with the root of the frequency)
// behind the far end's channel band edge (a Butterworth low-pass: 6th
// order at 3500 Hz for the Ascend side, at 3350 Hz for the Usr side); the
// "Codec2" loops add the second codec's own edge (4th order at 3600 Hz);
// the "Long1" and "Long2" loops are the exchange simulator's long loops
// (hw::trunk_loop_taps) behind the same band edge.  Two loops keep fixed
// profiles and filters, stored here as data: AscendEIA3 (type 1, filter
// 12) and UsrEIA6 (type 3, filter 35).
//
// A filter of index n corrects a tilt of n steps (0.6 dB for the 20-tap
// types 1 and 2, indices 0 to 30; 0.9 dB for the 40-tap type 3, indices
// 20 to 50): a gain rising as (f - 2250) / 900 above 2250 Hz, held from
// 3450 Hz, and unity at 1 kHz; the type-2 filters also undo the second
// codec's edge.  Each is a linear-phase FIR sampled from that response
// (9600 Hz) under a Hamming window.  A loop's tilt is the least-squares fit
// of its profile on that ramp at the probing tones; its filter is the
// nearest index, type 3 when the tilt passes type 1's range, type 2 for the
// "Codec2" loops when it does not.  The EIA-6 loops have capability 2, the others 1.
#include <hw/trunk.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

const double kPi = 3.14159265358979323846;
const double kRate = 9600;
const double kStep12 = 0.6, kStep3 = 0.9;

double toneHz(int k)
{
    return 150.0 * (k + 1);
}

double butterLossDb(double f, double fc, int order)
{
    return 10 * std::log10(1 + std::pow(f / fc, 2 * order));
}

double cableLossDb(double kft, double f)
{
    return kft * 3.0 * std::sqrt(f / 1000);
}

// The loss of the exchange's long loop (8000 Hz taps) at f.
double trunkLossDb(hw::TrunkLoop loop, double f)
{
    const std::vector<double> taps = hw::trunk_loop_taps(loop);
    std::complex<double> h = 0;
    for (size_t k = 0; k < taps.size(); ++k)
        h += taps[k] * std::polar(1.0, -2 * kPi * f * double(k) / 8000);
    return -20 * std::log10(std::abs(h));
}

double codec2LossDb(double f)
{
    return butterLossDb(f, 3600, 4);
}

// The correction ramp at f: 0 to 2250 Hz, 1 at 3150 Hz, held from 3450 Hz.
double ramp(double f)
{
    const double r = (f - 2250) / 900;
    return r < 0 ? 0 : (r > 4.0 / 3 ? 4.0 / 3 : r);
}

struct Loop {
    std::string name;
    double profile[6];
    int type, filter, capability;
};

enum Kind { CABLE, LONG1, LONG2 };

Loop makeLoop(const std::string &prefix, const std::string &loopName, Kind kind, double kft,
              bool codec2, bool eia6)
{
    const double edge = prefix == "Ascend" ? 3500 : 3350;
    auto loss = [&](double f) {
        double a = butterLossDb(f, edge, 6);
        if (kind == CABLE)
            a += cableLossDb(kft, f);
        else
            a += trunkLossDb(kind == LONG1 ? hw::TrunkLoop::long1 : hw::TrunkLoop::long2, f);
        if (codec2)
            a += codec2LossDb(f);
        return a;
    };
    Loop l;
    l.name = prefix + loopName + (codec2 ? "Codec2" : "");
    for (int i = 0; i < 6; ++i)
        l.profile[i] = loss(toneHz(15 + i)) - loss(toneHz(14));
    l.capability = eia6 ? 2 : 1;
    return l;
}

// The tilt in dB that flattens the profile, by least squares on the ramp.
double tiltDb(const double profile[6])
{
    double num = 0, den = 0;
    for (int i = 0; i < 6; ++i) {
        const double r = ramp(toneHz(15 + i));
        num += profile[i] * r;
        den += r * r;
    }
    return num / den;
}

void chooseFilter(Loop &l, bool codec2)
{
    const double tilt = tiltDb(l.profile);
    int n = int(std::lround(tilt / kStep12));
    if (n < 0)
        n = 0;
    if (n <= 30) {
        l.type = codec2 ? 2 : 1;
        l.filter = n;
        return;
    }
    n = int(std::lround(tilt / kStep3));
    l.type = 3;
    l.filter = n < 20 ? 20 : (n > 50 ? 50 : n);
}

std::vector<Loop> table(int which)
{
    struct Named {
        const char *name;
        Kind kind;
        double kft;
    };
    const Named loops[] = {{"NULL", CABLE, 0},  {"EIA1", CABLE, 3},      {"EIA2", CABLE, 6},
                           {"EIA3", CABLE, 9},  {"EIA4", CABLE, 12},     {"EIA5", CABLE, 15},
                           {"EIA6", CABLE, 21}, {"Chicago", CABLE, 7.5}, {"Fountain", CABLE, 13.5},
                           {"Long1", LONG1, 0}, {"Long2", LONG2, 0}};
    std::vector<Loop> out;
    Loop null;
    null.name = "NULL";
    for (double &v : null.profile)
        v = 0;
    null.type = which == 2 ? 2 : 1;
    null.filter = 0;
    null.capability = 1;
    out.push_back(null);
    auto add = [&](const char *prefix, const Named &n, bool codec2) {
        const bool eia6 = std::string(n.name) == "EIA6";
        Loop l = makeLoop(prefix, n.name, n.kind, n.kft, codec2, eia6);
        chooseFilter(l, codec2);
        // The two loops whose profiles and filters are fixed.
        if (l.name == "AscendEIA3") {
            const double m[6] = {-0.72, 0.01, 0.09, 1.85, 6.48, 12.0};
            for (int i = 0; i < 6; ++i)
                l.profile[i] = m[i];
            l.type = 1;
            l.filter = 12;
        } else if (l.name == "UsrEIA6") {
            const double m[6] = {0.47, 2.18, 5.87, 15.69, 28.17, 41.83};
            for (int i = 0; i < 6; ++i)
                l.profile[i] = m[i];
            l.type = 3;
            l.filter = 35;
        }
        out.push_back(l);
    };
    // Every table: both sides' NULL, EIA1 to EIA6, Chicago and Fountain.
    for (const char *prefix : {"Ascend", "Usr"})
        for (int k = 0; k < 9; ++k)
            add(prefix, loops[k == 0 ? 0 : k], false);
    // Then each codec's own: type 1 (22), 2 (29), 3 (27), 4 (29).
    auto addRange = [&](const char *prefix, int first, int last, bool codec2) {
        for (int k = first; k <= last; ++k)
            add(prefix, loops[k], codec2);
    };
    switch (which) {
    case 1:
        addRange("Ascend", 9, 9, false);
        addRange("Usr", 9, 10, false);
        break;
    case 2:
        addRange("Ascend", 0, 6, true);
        addRange("Ascend", 9, 9, false);
        addRange("Usr", 9, 10, false);
        break;
    case 3:
        addRange("Ascend", 1, 6, true);
        addRange("Usr", 9, 10, false);
        break;
    default:
        addRange("Usr", 1, 6, true);
        addRange("Ascend", 0, 0, true);
        addRange("Ascend", 9, 9, false);
        addRange("Usr", 9, 10, false);
        break;
    }
    return out;
}

// The n-tap linear-phase filter with the gain of dB(f) over 0 to 4800 Hz,
// unity at 1 kHz.
std::vector<double> design(int taps, double (*gainDb)(double f, double tilt), double tilt)
{
    std::vector<double> h(size_t(taps), 0.0);
    const int points = 480;
    const double centre = (taps - 1) / 2.0;
    for (int k = 0; k < taps; ++k) {
        double sum = 0;
        for (int j = 0; j < points; ++j) {
            const double f = (j + 0.5) * (kRate / 2) / points;
            sum +=
                std::pow(10, gainDb(f, tilt) / 20) * std::cos(2 * kPi * f * (k - centre) / kRate);
        }
        const double w = 0.54 - 0.46 * std::cos(2 * kPi * k / (taps - 1));
        h[size_t(k)] = sum / points * w;
    }
    std::complex<double> g = 0;
    for (int k = 0; k < taps; ++k)
        g += h[size_t(k)] * std::polar(1.0, -2 * kPi * 1000 * k / kRate);
    for (double &v : h)
        v /= std::abs(g);
    return h;
}

double gain1(double f, double tilt)
{
    return tilt * ramp(f);
}

double gain2(double f, double tilt)
{
    return tilt * ramp(f) + codec2LossDb(f < 3450 ? f : 3450);
}

void printFilters(const char *name, int taps, double step, int first,
                  double (*gainDb)(double, double))
{
    std::printf("const float V90PreFilter::%s[V90_PREFILTER_SETS][%d] = {\n", name, taps);
    for (int n = 0; n < 31; ++n) {
        const std::vector<double> h = design(taps, gainDb, step * (first + n));
        std::printf("    {");
        for (int k = 0; k < taps; ++k)
            std::printf("%s%.9ef", k ? ", " : "", h[size_t(k)]);
        std::printf("},\n");
    }
    std::printf("};\n\n");
}

void printLoops(int which)
{
    const std::vector<Loop> loops = table(which);
    std::printf("// %zu loops.\n", loops.size());
    std::printf("const V90RefLoop V90PreFilter::refLoopsType%d[] = {\n", which);
    for (const Loop &l : loops) {
        std::printf("    {\"%s\", {", l.name.c_str());
        for (int i = 0; i < 6; ++i)
            std::printf("%s%.5ef", i ? ", " : "", l.profile[i]);
        std::printf("}, %d, %d, %d},\n", l.type, l.filter, l.capability);
    }
    std::printf("    {\"\", {0, 0, 0, 0, 0, 0}, 0, 0, 0},\n};\n\n");
}

} // namespace

int main()
{
    std::printf("// Written by mkprefilter at build time; do not edit.\n");
    std::printf("#include \"v90pump/receiver/v90_prefilter.h\"\n\n");
    for (int t = 1; t <= 4; ++t)
        printLoops(t);
    printFilters("preFilterCoefType1", 20, kStep12, 0, gain1);
    printFilters("preFilterCoefType2", 20, kStep12, 0, gain2);
    printFilters("preFilterCoefType3", 40, kStep3, 20, gain1);
    return 0;
}
