// The seven built-in DIL descriptors and the length of a learning sequence.
#include "controller/os/sysdep.h"
#include "v90pump/formats/dil_descriptor.h"

namespace
{

// Patterns, first bit first.
const char kShortSign[] = "101010101101001010110100101011010010110101001011010100101101010010";
const char kShortTraining[] = "000000001000010000100001000010000100010000100001000010000100001000";
const char kLongSign[] = "0100011001100111001011010011000111000110111001010010110011010011"
                         "0101001011000110110110010101110010010110001010100110111011000101";
const char kLongTraining[] = "0010000001000000100000010000001000000100000011111111111100000011"
                             "1111111111111111111111000000111000111000111111000111100001110001";
// One is taken off for the string's terminating zero.
const uint32_t kShortPattern = sizeof(kShortSign) - 1;
const uint32_t kLongPattern = sizeof(kLongSign) - 1;
// Sign and training patterns must match in length, because setDilDescriptor copies both with a
// single count.
static_assert(sizeof(kShortTraining) - 1 == 66 && kShortPattern == 66, "66-bit patterns");
static_assert(sizeof(kLongTraining) - 1 == 128 && kLongPattern == 128, "128-bit patterns");

// N must equal the number of ucodes fillUcodes appends for the same type. H holds repetitions less
// one for each segment, so 49 means 50 frames.
struct BuiltIn {
    uint8_t N;
    bool longPatterns;
    uint8_t H[V90_DIL_SEGMENTS];
    uint8_t REF[V90_DIL_SEGMENTS];
};

const BuiltIn kBuiltIn[V90_DIL_TYPES] = {
    {197, false, {10, 10, 10, 10, 10, 10, 10, 10}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {71, true, {49, 49, 49, 49, 49, 59, 49, 49}, {52, 52, 52, 52, 20, 20, 10, 10}},
    {102, true, {49, 49, 49, 49, 43, 43, 49, 49}, {52, 52, 52, 52, 20, 20, 10, 10}},
    {120, false, {10, 10, 10, 10, 10, 10, 10, 10}, {25, 25, 25, 25, 25, 25, 25, 25}},
    {66, true, {49, 49, 49, 49, 49, 59, 49, 49}, {52, 52, 52, 52, 20, 20, 10, 10}},
    {136, true, {29, 29, 29, 29, 29, 29, 29, 29}, {52, 52, 52, 52, 20, 20, 10, 10}},
    {126, true, {29, 29, 29, 29, 29, 29, 29, 29}, {52, 52, 52, 52, 20, 20, 10, 10}},
};

// Type 1 plays this head twice before the tail: 20 + 20 + 31 = 71 ucodes.
const uint8_t kType1Head[] = {80, 81, 88, 80, 89, 81, 80, 81, 81, 80,
                              88, 89, 81, 80, 81, 88, 89, 88, 81, 80};
const uint8_t kType1Tail[] = {81, 80, 80, 81, 80, 80, 80, 82, 82, 82, 80, 80, 80, 87, 87, 84,
                              84, 83, 83, 74, 74, 80, 80, 80, 80, 80, 80, 80, 80, 78, 97};
const uint8_t kType2[] = {81, 84, 85, 88, 89, 90, 85, 84, 77, 76, 81, 88, 90, 89, 90, 90, 77,
                          88, 85, 88, 81, 84, 76, 77, 76, 88, 89, 90, 89, 90, 85, 84, 81, 77,
                          76, 77, 81, 76, 84, 85, 88, 89, 90, 89, 88, 85, 88, 85, 84, 81, 81,
                          84, 77, 76, 76, 77, 81, 84, 85, 88, 89, 85, 81, 84, 80, 80, 80, 80,
                          80, 82, 82, 82, 80, 80, 80, 80, 83, 87, 88, 87, 87, 83, 83, 83, 74,
                          74, 74, 66, 66, 66, 80, 80, 80, 80, 80, 80, 80, 80, 78, 78, 97, 80};
const uint8_t kType3Cycle[] = {1, 2, 11, 12, 21, 28, 25, 27, 31, 80, 84, 90, 92, 96, 104};
const uint32_t kType3Cycles = 8;
const uint8_t kType4Head[] = {85, 86, 77, 89, 85, 89, 85, 77, 86, 77, 85, 89, 89, 77, 86, 85, 89,
                              85, 89, 77, 77, 86, 85, 89, 89, 86, 77, 86, 85, 77, 85, 89, 86, 77,
                              86, 85, 89, 85, 86, 77, 86, 89, 86, 77, 80, 80, 80, 82, 82, 82};
const uint32_t kType4Tail = 16; // then 80 sixteen times
static_assert(sizeof(kType1Head) == 20 && sizeof(kType1Tail) == 31, "type 1 has 71 ucodes");
static_assert(sizeof(kType2) == 102, "type 2 has 102 ucodes");
static_assert(sizeof(kType3Cycle) == 15, "type 3 repeats 15 ucodes");
static_assert(sizeof(kType4Head) == 50, "type 4 has 50 ucodes before its 80s");
const uint8_t kHighCycle[4] = {80, 81, 92, 93};
const uint32_t kHighCycles = 3;

// Appends ucodes to a descriptor's list, never past it.
class UcodeList
{
  public:
    // The list borrows the array and writes from its start; the caller keeps ownership.
    explicit UcodeList(uint8_t *to) : to(to) {}
    void add(uint32_t ucode)
    {
        // Surplus ucodes are dropped silently, so a list that grows too long shows up only as a
        // mismatch with N.
        if (count < V90_DIL_UCODES)
            to[count++] = static_cast<uint8_t>(ucode);
    }
    void add(const uint8_t *ucodes, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
            add(ucodes[i]);
    }
    void repeat(uint32_t ucode, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
            add(ucode);
    }
    // (16 + j, 46 - j) for j = 0 to 14, then 31.
    void type0Middle()
    {
        // Works inwards from both ends, 16, 46, 17, 45 up to 30, 32, so that with the closing 31
        // each ucode from 16 to 46 appears once.
        for (uint32_t j = 0; j < 15; ++j) {
            add(16 + j);
            add(46 - j);
        }
        add(31);
    }
    // 80 81 92 93 three times, 80, 81, then (80, k) for k in [from, to].
    void highHead(uint32_t from, uint32_t last)
    {
        // Appends 14 ucodes plus two for each k, so the range 10 to 69 gives 134.
        for (uint32_t i = 0; i < kHighCycles; ++i)
            add(kHighCycle, 4);
        add(80);
        add(81);
        for (uint32_t k = from; k <= last; ++k) {
            add(80);
            add(k);
        }
    }
    uint32_t size() const { return count; }

  private:
    uint8_t *to;
    uint32_t count = 0;
};

void fillUcodes(int type, uint8_t *to)
{
    UcodeList list(to);
    switch (type) {
    case 0:
        // Counts 6 + 128 + 31 + 1 + 31 = 197 ucodes, the N of type 0.
        for (uint32_t u = 116; u >= 111; --u)
            list.add(u);
        for (uint32_t k = 0; k < 64; ++k) {
            // Pairs a low ucode cycling through 0 to 15 with a high one falling from 110 to 47.
            // Together with the other runs, ucodes 0 to 116 all occur.
            list.add(k % 16);
            list.add(110 - k);
        }
        list.type0Middle();
        list.add(47);
        list.type0Middle();
        break;
    case 1:
        list.add(kType1Head, 20);
        list.add(kType1Head, 20);
        list.add(kType1Tail, 31);
        break;
    case 2:
        list.add(kType2, 102);
        break;
    case 3:
        for (uint32_t i = 0; i < kType3Cycles; ++i)
            list.add(kType3Cycle, 15);
        break;
    case 4:
        list.add(kType4Head, 50);
        list.repeat(80, kType4Tail);
        break;
    case 5:
        // 134 ucodes from the head and two closing 80s make 136.
        list.highHead(10, 69);
        list.repeat(80, 2);
        break;
    case 6:
        // 54 from the head, 58 rising, four 80s and ten zeros make 126. The zeros are real entries
        // counted in N, not padding.
        list.highHead(50, 69);
        for (uint32_t u = 70; u <= 127; ++u)
            list.add(u);
        list.repeat(80, 4);
        list.repeat(0, 10);
        break;
    default:
        break;
    }
}

// Stores one bit per byte, not packed.
void copyPattern(uint8_t *to, const char *bits, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i)
        to[i] = bits[i] == '1' ? 1 : 0;
}

// Segment boundaries of the two laws: a ucode's segment is the number of
// boundaries below it.
const uint8_t kMuBoundaries[] = {15, 31, 47, 63, 79, 95, 111, 127};
// A-law has no boundary at 15, so ucodes 0 to 31 share segment 0 and the top segment is 6, where
// u-law reaches 7.
const uint8_t kABoundaries[] = {31, 47, 63, 79, 95, 111, 127};
// Each repetition of a segment's ucode is one frame of six symbols.
const uint32_t kSymbolsPerRepetition = 6;

// The comparison is strict, so a boundary belongs to the segment below it: in u-law 15 gives 0 and
// 16 gives 1. Ucodes must not exceed 127, or the u-law result passes 7 and no longer fits the
// eight values of H.
template <uint32_t Count> uint32_t segmentOf(uint32_t ucode, const uint8_t (&boundaries)[Count])
{
    uint32_t s = 0;
    for (uint8_t b : boundaries)
        if (b < ucode)
            ++s;
    return s;
}

} // namespace

int setDilDescriptor(tagV90DILdescriptor *d, int DilType)
{
    // An unknown type returns 0 and leaves the descriptor untouched.
    if (DilType < 0 || DilType >= V90_DIL_TYPES)
        return 0;
    const BuiltIn &b = kBuiltIn[DilType];
    // Clearing must come before the fields are filled; it leaves zeros after the shorter patterns
    // and after the N ucodes.
    sysdep_memset(d, 0, sizeof(*d));
    d->N = b.N;
    if (b.longPatterns) {
        d->Lsp = d->Ltp = static_cast<uint8_t>(kLongPattern);
        copyPattern(d->SP, kLongSign, kLongPattern);
        copyPattern(d->TP, kLongTraining, kLongPattern);
    } else {
        d->Lsp = d->Ltp = static_cast<uint8_t>(kShortPattern);
        copyPattern(d->SP, kShortSign, kShortPattern);
        copyPattern(d->TP, kShortTraining, kShortPattern);
    }
    for (uint32_t s = 0; s < V90_DIL_SEGMENTS; ++s) {
        d->H[s] = b.H[s];
        d->REF[s] = b.REF[s];
    }
    fillUcodes(DilType, d->TO);
    return 1;
}

// The law matters because it picks the segment and so the repetitions. Ucode 80 of type 1 is in
// u-law segment 5, where H is 59, and lasts 360 symbols; in A-law it is in segment 4, where H is
// 49, and lasts 300. A null descriptor has length 0.
uint32_t calculateDilLength(const tagV90DILdescriptor *d, PcmType law)
{
    if (!d)
        return 0;
    uint32_t symbols = 0;
    for (uint32_t i = 0; i < d->N; ++i) {
        const uint32_t s = law == PCM_A_LAW ? segmentOf(d->TO[i], kABoundaries)
                                            : segmentOf(d->TO[i], kMuBoundaries);
        // With H at 10 a ucode lasts 66 symbols, the length of the short patterns, so type 0 takes
        // 197 * 66 = 13002.
        symbols += kSymbolsPerRepetition * (d->H[s] + 1u);
    }
    return symbols;
}
