// libFuzzer target for the four V.90 sequence readers, which take the far
// modem's bits: any bits through the Jd, CP, DIL-descriptor and MP readers
// (the CP reader in calls of 1 to 8 bits, the DIL reader two at a time),
// then two repetitions of a valid sequence of each, which must be taken
// with their fields.  The sanitizers catch any write past a record.
#include "fake_targets.h"

#include "v90pump/formats/dil_descriptor.h"
#include "v90pump/formats/v90_cp.h"
#include "v90pump/formats/v90_jd.h"
#include "v90pump/formats/v90_mp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// Aborting turns a lost sequence into a crash, which libFuzzer reports together with the input
// that led to it.
[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_v90_sequences: %s\n", what);
    std::abort();
}

using Bits = std::vector<uint32_t>;

// Garbage can leave a reader partway into a false sequence that swallows the first copy, so the
// second copy is the one a reader has no excuse to miss.
Bits twice(const Bits &sequence)
{
    Bits line = sequence;
    line.insert(line.end(), sequence.begin(), sequence.end());
    return line;
}

void jd(const Bits &garbage, const V90Parameters &parameters)
{
    V90Jd writer(&parameters);
    writer.setRatesMask(0x0A5A5A5);
    writer.setConstelSize(1, 0);
    writer.setMaxLookahead(2);
    const uint8_t *v = writer.getBitVector();
    V90Jd reader(&parameters);
    for (uint32_t b : garbage)
        reader.unPackData(b);
    // Each Jd accepted overwrites the verdict, so the last one taken decides. A false Jd made of
    // the garbage's tail and the first copy does no harm if the second is read right.
    bool taken = false;
    for (uint32_t b : twice(Bits(v, v + V90_JD_BITS)))
        if (reader.unPackData(b))
            taken = reader.getRatesMask() == 0x0A5A5A5 && reader.getMaxLookahead() == 2;
    if (!taken)
        fail("Jd lost after garbage");
}

void mp(const Bits &garbage, uint32_t frame)
{
    V90MP writer;
    writer.type = 1;
    writer.maxRate = 12;
    writer.rateMask = 0x1234;
    writer.coefs[3] = -4321;
    writer.setBitsPerFrame(frame);
    // infoToBits answers 0 when an MP1 does not fit whole frames of this size: 90 bits a frame
    // would need 270. The fallback of 16 needs a second infoToBits, since the first wrote nothing
    // to send.
    if (!writer.infoToBits())
        frame = 16, writer.setBitsPerFrame(frame), writer.infoToBits();
    const uint8_t *v;
    uint32_t length;
    writer.getBitVector(&v, &length);
    V90MP reader;
    // The length of an MP follows from the frame size, so the reader has to be given the writer's
    // value, fallback included.
    reader.setBitsPerFrame(frame);
    for (uint32_t b : garbage)
        reader.bitsToInfo(b);
    bool taken = false;
    for (uint32_t b : twice(Bits(v, v + length))) {
        const uint32_t r = reader.bitsToInfo(b);
        if (r == V90_MP_TAKEN || r == V90_MP_ACK)
            taken = reader.type == 1 && reader.rateMask == 0x1234 && reader.coefs[3] == -4321;
    }
    if (!taken)
        fail("MP lost after garbage");
}

void cp(const Bits &garbage, const uint8_t *groups, size_t nGroups)
{
    V90MappingParams sent = {}, taken = {};
    if (!createConstellations(&sent) || !createConstellations(&taken))
        fail("no memory");
    // Every position gets its own pair of ucodes, so a mix-up between positions shows: position 5
    // holds 50 and 53, and 53 is what the last check looks for.
    for (int i = 0; i < V90_FRAME_POSITIONS; ++i) {
        sent.constellation[i][0] = static_cast<uint8_t>(10 * i);
        sent.constellation[i][1] = static_cast<uint8_t>(10 * i + 3);
        sent.constellationSize[i] = 2;
    }
    sent.dataBitRate = 40;
    tagV90AdditionalCPinfo info = {};
    info.dataCP = 1;
    info.upstreamRateMask = 0x0ABC;
    // The packer writes straight into the buffer, so it starts at the largest size and is cut to
    // the length returned.
    Bits bits(V90_CP_MAX_BITS);
    bits.resize(V90CPPacker(&sent, &info, bits.data(), 0));

    tagV90CPUnPacker reader = {};
    tagV90AdditionalCPinfo got = {};
    reader.info = &got;
    size_t g = 0;
    // Packs the line into words, first bit lowest, and returns only the answer to the last call.
    // The index g lives outside, so the valid copies are cut up from wherever the garbage left the
    // group pattern.
    auto feed = [&](const Bits &line, int eEnabled) {
        uint32_t answer = 0;
        for (size_t i = 0; i < line.size();) {
            // A group byte of 15 gives 1 + 15 % 8 = 8 bits. The last word may hold fewer, which is
            // why n and not count goes to the reader.
            const uint32_t count = nGroups ? 1 + groups[g++ % nGroups] % 8 : 1;
            uint32_t word = 0, n = 0;
            for (; n < count && i < line.size(); ++n, ++i)
                word |= line[i] << n;
            answer = V90CPUnPacker(&reader, word, n, eEnabled);
        }
        return answer;
    };
    feed(garbage, 1);
    if (reader.state == 4) // a CP was made of the garbage: taken, as it must be
        V90CPUnPackerReset(&reader, 0);
    if (feed(twice(bits), 0) != V90_CP_DATA || got.upstreamRateMask != 0x0ABC)
        fail("CP lost after garbage");
    if (!setParamsInfoFromCPUnPck(&taken, &reader) || taken.constellation[5][0] != 53)
        fail("CP not taken into the record");
    deleteConstellations(&sent);
    deleteConstellations(&taken);
}

void dil(const Bits &garbage)
{
    tagV90DILdescriptor d;
    setDilDescriptor(&d, 4);
    Bits bits(V90_DIL_MAX_BITS);
    uint32_t length = 0;
    DILdescriptorPacker(&d, bits.data(), &length);
    bits.resize(length);
    tagV90DILdescriptor got = {};
    tagDILUnPacker reader = {};
    reader.descriptor = &got;
    // Both lines have an even length, garbage being whole bytes and the valid line two equal
    // copies. If one descriptor were of odd length, its second copy would reach the reader shifted
    // by one bit within the pairs.
    auto feed = [&](const Bits &line) {
        int done = 0;
        for (size_t i = 0; i < line.size(); i += 2)
            done = DILdescriptorUnPacker(&reader,
                                         line[i] | (i + 1 < line.size() ? line[i + 1] << 1 : 0), 2);
        return done;
    };
    if (feed(garbage))
        DILUnPackerReset(&reader, 0);
    if (!feed(twice(bits)) || std::memcmp(&got, &d, sizeof(d)) != 0)
        fail("DIL descriptor lost after garbage");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The set-up is done once per process, and the same parameters then serve every input.
    static bool ready = false;
    static V90Parameters *parameters;
    if (!ready) {
        fake_targets::reset();
        SetBackwardThunk(CreateSADPTSXFObject());
        parameters = new V90Parameters(nullptr);
        ready = true;
    }
    // The first byte gives a frame of 1 to 128 bits (200 gives 73), the second up to 15 group
    // sizes. The bytes after them serve twice, as group sizes and as garbage.
    const uint32_t frame = 1 + data[0] % 128;
    const size_t nGroups = data[1] % 16;
    const uint8_t *groups = data + 2;
    data += 2;
    size -= 2;
    Bits garbage;
    for (size_t i = 0; i < size; ++i)
        for (uint32_t b = 0; b < 8; ++b)
            garbage.push_back(data[i] >> b & 1);
    jd(garbage, *parameters);
    mp(garbage, frame);
    // The group sizes are read from the remaining input, so their number is held to its size. With
    // none, the CP reader is fed one bit a call.
    cp(garbage, groups, nGroups < size ? nGroups : size);
    dil(garbage);
    return 0;
}
