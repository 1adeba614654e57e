// The pump back-thunk: its slots against the fixture written from the table
// of operations, every forwarder over recording fakes of its routine, the
// computed operations and the one instance.
#include "fake_targets.h"

#include "v90pump/formats/dil_descriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// One operation as the table declares it, keyed by slot in tableRows() and compared with a line of
// the fixture text.
struct Row {
    std::string operation;
    std::string target;
    uintptr_t memberPointer; // the pointer-to-member's first word
};

// Copies the leading bytes of a member pointer, since the language offers no cast from one to an
// integer. The assertion keeps memcpy from reading past the end of a smaller representation.
template <typename M> uintptr_t firstWord(M member)
{
    uintptr_t word;
    static_assert(sizeof(member) >= sizeof(word), "a pointer to a member function");
    std::memcpy(&word, &member, sizeof(word));
    return word;
}

// Brings a stringified table entry into the fixture's spelling: an array suffix is cut at the
// bracket, so "name[3]" becomes "name", and "none" becomes "-".
std::string targetName(const char *text)
{
    std::string name = text;
    const size_t bracket = name.find('[');
    if (bracket != std::string::npos)
        name.erase(bracket);
    return name == "none" ? "-" : name;
}

// Expands the operations table three times over, once per kind of row, into a single map. A slot
// number used twice would overwrite its earlier row, which the size check in the slot test then
// shows.
std::map<int, Row> tableRows()
{
    std::map<int, Row> rows;
// The # operator takes the names as written in the table, so a renamed operation changes the text
// that is compared with the fixture.
#define ROW_F(slot, op, R, target, N, TYPES)                                                       \
    rows[slot] = {#op, targetName(#target), firstWord(&StandAloneDPToStreamXF::op)};
#define ROW_D(slot, op, R, variable)                                                               \
    rows[slot] = {#op, targetName(#variable), firstWord(&StandAloneDPToStreamXF::op)};
#define ROW_C(slot, op, R, source, N, TYPES)                                                       \
    rows[slot] = {#op, targetName(#source), firstWord(&StandAloneDPToStreamXF::op)};
    V90_BACKTHUNK_TABLE(ROW_F, ROW_D, ROW_C)
    return rows;
}

// Gives each test a fresh set of fakes and its own instance. The instance is shared by the whole
// process, so TearDown() must delete it before another test creates one.
class BackThunk : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Reset comes first so that answers and recorded calls from an earlier test cannot leak
        // into this one.
        fake_targets::reset();
        thunk = CreateSADPTSXFObject();
        ASSERT_NE(nullptr, thunk);
    }
    void TearDown() override { DeleteSADPTSXFObject(); }

    StandAloneDPToStreamXF *thunk = nullptr;
};

// Under the i386 ABI a pointer to a virtual member holds 1 + the byte offset
// of its entry in the table of operations.
TEST(BackThunkSlots, EveryOperationSitsInTheSlotOfTheFixture)
{
    std::ifstream fixture(V90_TEST_FIXTURES "/backthunk_slots.txt");
    // An unreadable fixture has to stop the test here; otherwise the loop below would compare no
    // lines.
    ASSERT_TRUE(fixture.good());
    const std::map<int, Row> rows = tableRows();
    // Together with the count of fixture lines at the end, this catches a row missing from either
    // side.
    ASSERT_EQ(size_t{V90_BACKTHUNK_SLOTS}, rows.size());
    std::string line;
    int seen = 0;
    while (std::getline(fixture, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        int slot;
        std::string operation, target;
        fields >> slot >> operation >> target;
        ++seen;
        const auto row = rows.find(slot);
        ASSERT_NE(rows.end(), row) << slot;
        EXPECT_EQ(operation, row->second.operation) << slot;
        EXPECT_EQ(target, row->second.target) << slot;
        // Slots are numbered from 1, so slot 1 gives 1 + 0. With 4-byte pointers slot 3 gives 1 +
        // 4 * 2 = 9.
        EXPECT_EQ(1 + sizeof(void *) * (slot - 1), row->second.memberPointer) << operation;
    }
    EXPECT_EQ(V90_BACKTHUNK_SLOTS, seen);
    // Nothing but the table: one pointer.
    EXPECT_EQ(sizeof(void *), sizeof(StandAloneDPToStreamXF));
}

// Distinct argument values per slot and place.
template <typename T> T argument(int slot, int index)
{
    // Pointers are made-up addresses, fit for recording but not for dereferencing: slot 5, index 2
    // gives 0x10510. Floating values step by sixteenths, which binary represents exactly, so slot
    // 12, index 1 is 12.0625. Integers give 12 * 3 + 1 = 37 for the same place.
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(static_cast<uintptr_t>(0x10000 + 0x100 * slot + 8 * index));
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(slot) + static_cast<T>(index) / 16;
    else
        return static_cast<T>(slot * 3 + index);
}

template <typename R> uint64_t answerFor(int slot)
{
    // The integer answer is masked to 7 bits so that it survives a narrow or signed return type.
    // Slot 20 gives 141, which is masked to 13.
    if constexpr (std::is_pointer_v<R>)
        return 0x20000 + 0x10 * static_cast<uint64_t>(slot);
    else if constexpr (std::is_floating_point_v<R>)
        return fake_targets::raw(static_cast<R>(slot) + 0.25f);
    else
        return static_cast<uint64_t>(slot * 7 + 1) & 0x7F;
}

// Plants the answer for the slot before making the call, then compares what comes back after
// conversion to the return type. A void operation is simply called, and the caller checks the
// recorded arguments.
template <typename R, typename Call> void expectForwarded(int slot, Call call)
{
    fake_targets::results[slot] = answerFor<R>(slot);
    if constexpr (std::is_void_v<R>)
        call();
    else
        EXPECT_EQ(fake_targets::cooked<R>(answerFor<R>(slot)), call()) << slot;
}

// The forwarders whose routines are linked for real (the formats layer's
// reset, the V.34 pump's parameter and coding layers): their own tests
// below check what the routine did.
bool reachesARealRoutine(int slot)
{
    // A slot listed here is left out of the generic check, which passes invented addresses and
    // expects a recorded call. Moving a routine between fake and real linkage means changing this
    // list and the expected count of forwarders.
    switch (slot) {
    case 10:  // get_v34_pexan_comp_mode_equ
    case 11:  // get_v34_pexan_comp_mode_mod
    case 20:  // get_soft_pdsnr
    case 22:  // GetV34ParamPtr
    case 54:  // DILUnPackerReset
    case 62:  // Mmx_off (the toolkit's FIR, which does nothing)
    case 66:  // init_receive_data
    case 72:  // init_transmit_data
    case 83:  // Vparser_read_int
    case 84:  // Vparser_read_float
    case 100: // V34SLifc_SetComputationMode
    case 102: // init_descram
        return true;
    default:
        return false;
    }
}

TEST_F(BackThunk, EveryForwarderPassesItsArgumentsInOrderAndReturnsTheAnswer)
{
    // Counts the rows actually checked, so a table row that drops out of the expansion fails the
    // test instead of passing unnoticed.
    int forwarders = 0;
#define ARGUMENT(type, index) argument<type>(slotNo, index)
#define RAW_ARGUMENT(type, index) fake_targets::raw(argument<type>(slotNo, index))
// Expands to one block per forwarder. Calls are cleared first, so a size of 1 proves that the
// operation reached one routine once; the slot and the raw arguments then prove which routine, and
// in what order the values arrived. The local slotNo is the name that the two argument macros
// above rely on.
#define CHECK_F(s, op, R, target, N, TYPES)                                                        \
    if (!reachesARealRoutine(s)) {                                                                 \
        const int slotNo = s;                                                                      \
        fake_targets::calls.clear();                                                               \
        expectForwarded<R>(slotNo, [&] { return thunk->op(V90BT_MAP(ARGUMENT, N, TYPES)); });      \
        ASSERT_EQ(1u, fake_targets::calls.size()) << #op;                                          \
        EXPECT_EQ(slotNo, fake_targets::calls[0].slot) << #op;                                     \
        const std::vector<uint64_t> want = {V90BT_MAP(RAW_ARGUMENT, N, TYPES)};                    \
        EXPECT_EQ(want, fake_targets::calls[0].args) << #op;                                       \
        ++forwarders;                                                                              \
    }
// Data and computed rows have no routine to forward to, so they expand to nothing here and are
// checked in tests of their own.
#define SKIP(...)
    V90_BACKTHUNK_TABLE(CHECK_F, SKIP, SKIP)
    EXPECT_EQ(100, forwarders);
}

TEST_F(BackThunk, TheDilUnpackerResetReachesTheFormatsLayer)
{
    tagDILUnPacker reader = {};
    // Both fields start non-zero so that the reset has something visible to clear.
    reader.state = 4;
    reader.onesCount = 30;
    thunk->DILUnPackerReset(&reader, 1);
    EXPECT_EQ(0u, reader.state);
    EXPECT_EQ(0u, reader.onesCount);
}

TEST_F(BackThunk, ParameterOperationsReachTheV34ParameterLayer)
{
    EXPECT_EQ(GetV34ParamPtr(), thunk->GetV34ParamPtr());
    EXPECT_EQ(&v34_module_context()->v34params_obj, thunk->GetV34ParamPtr());

    v34params_obj_t record;
    // The fill pattern differs from the defaults checked below, so a field that the routine left
    // alone would show.
    std::memset(&record, 0xA5, sizeof(record));
    thunk->v34_set_params_default(&record);
    EXPECT_EQ(80, record.equ_TAPS);
    EXPECT_EQ(28800, record.MAX_BIT_RATE);
    EXPECT_EQ(0.95f, record.S_K);

    // The equaliser follows the mode; the modulator only where its integer
    // path is enabled.
    v34params_obj_t *p = thunk->GetV34ParamPtr();
    // The thunk hands out the module's own parameter record, not a copy. The old switch is
    // therefore kept and put back, and the mode is returned to 0 at the end.
    const int32_t modEnable = p->MMX_MOD_ENABLE;
    p->MMX_MOD_ENABLE = 1;
    EXPECT_EQ(2u, thunk->SetComputationMode(2));
    EXPECT_EQ(2u, thunk->get_v34_pexan_comp_mode_equ());
    EXPECT_EQ(2u, thunk->get_v34_pexan_comp_mode_mod());
    p->MMX_MOD_ENABLE = 0;
    // With the integer path off, the equaliser goes to 1 while the modulator reports 0 instead of
    // staying at the earlier 2.
    EXPECT_EQ(1u, thunk->SetComputationMode(1));
    EXPECT_EQ(1u, thunk->get_v34_pexan_comp_mode_equ());
    EXPECT_EQ(0u, thunk->get_v34_pexan_comp_mode_mod());
    p->MMX_MOD_ENABLE = modEnable;
    thunk->SetComputationMode(0);

    const char *text = "equ_TAPS 42\nS_K 0.5";
    int taps = 7;
    float k = 2.0f;
    EXPECT_EQ(1, thunk->Vparser_read_int(text, "equ_TAPS", &taps));
    EXPECT_EQ(42, taps);
    EXPECT_EQ(1, thunk->Vparser_read_float(text, "S_K", &k));
    EXPECT_EQ(0.5f, k);
    // The key is absent from the text: the reader answers 0 and leaves the caller's 42 in place,
    // so a preset default survives a missing entry.
    EXPECT_EQ(0, thunk->Vparser_read_int(text, "S_DELAY", &taps));
    EXPECT_EQ(42, taps);
    // No fake was recorded, so these operations ran the linked routines.
    EXPECT_TRUE(fake_targets::calls.empty());
}

// The writers act on the MP templates inside the transmitter's object.
TEST_F(BackThunk, TheMpWritersReceiveTheTransmittersTemplates)
{
    // The object can stay unfilled because the writers are fakes: the test compares the address of
    // its templates and does not read their contents.
    tx_phase_3_4_obj_t tx;
    float coefs[V34_MP_COEFS] = {};
    thunk->put_non_linear_to_mp(&tx, 1);
    thunk->put_tx_rate_to_mp(&tx, 1, 5);
    thunk->put_rx_rate_to_mp(&tx, 0, 9);
    thunk->put_precoder_coefs_to_mp(&tx, 2, coefs);
    const uint64_t templates = fake_targets::raw(&tx.mp_templates);
    // Slot and arguments in call order. The first argument is the address of the member inside tx
    // rather than tx itself, which shows the operation doing that step.
    const std::vector<std::pair<int, std::vector<uint64_t>>> want = {
        {47, {templates, 1}},
        {48, {templates, 1, 5}},
        {49, {templates, 0, 9}},
        {50, {templates, 2, fake_targets::raw(&coefs[0])}},
    };
    // A mismatch must stop the test, since the loop below indexes the recorded calls by the
    // expected size.
    ASSERT_EQ(want.size(), fake_targets::calls.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(want[i].first, fake_targets::calls[i].slot);
        EXPECT_EQ(want[i].second, fake_targets::calls[i].args) << want[i].first;
    }
}

// The phase-3/4 configuration the pre-emphasis would be read from is not
// built yet: the operation leaves the filter's record as it was.
TEST_F(BackThunk, ThePreEmphasisLeavesItsFilterUntilItsConfigurationIsBuilt)
{
    pre_em_obj_t filter;
    // A non-zero pattern and a byte-wise copy make any write to the record visible, whichever
    // field it touches.
    std::memset(&filter, 0x5a, sizeof(filter));
    pre_em_obj_t before;
    std::memcpy(&before, &filter, sizeof(filter));
    thunk->init_pre_em(&filter, nullptr);
    EXPECT_EQ(0, std::memcmp(&before, &filter, sizeof(filter)));
    EXPECT_TRUE(fake_targets::calls.empty());
}

TEST_F(BackThunk, TheDescramblerIsTheV34Pumps)
{
    descram_t scrambler, want;
    // The two records start from opposite fills, so a byte that the routine did not set would
    // differ in the comparison.
    std::memset(&scrambler, 0xFF, sizeof(scrambler));
    std::memset(&want, 0, sizeof(want));
    init_descram(&want, 0, V34_CALLER_TAP1, V34_SCRAMBLER_TAP2);
    thunk->init_descram(&scrambler, 0, V34_CALLER_TAP1, V34_SCRAMBLER_TAP2);
    EXPECT_EQ(0, std::memcmp(&want, &scrambler, sizeof(want)));
    for (uint32_t bit : scrambler.history)
        EXPECT_EQ(0u, bit);
    EXPECT_TRUE(fake_targets::calls.empty());
}

// A data-mode transmitter and receiver driven through the operations give,
// frame by frame, what the same pair driven directly gives: the operations'
// int words and two-float symbols carry the routines' values unchanged.
// The receiver through them returns the transmitter's bits after its
// decision delay.
TEST_F(BackThunk, DataModeOperationsReachTheV34CodingLayer)
{
    v34params_obj_t *keys = GetV34ParamPtr();
    // The parameter text below changes the module's shared record, so a copy is kept to restore at
    // the end.
    const v34params_obj_t savedKeys = *keys;
    // Must equal the MAPPING_FRAME_DELAY in the text below, because the offset between sent and
    // received bits is worked out from it.
    const int delay = 2;
    v34_set_runtime_params_ctx(v34_module_context(), "MAPPING_FRAME_DELAY 2 USE_NON_LINEAR 0");
    float coefs[V34_PRECODER_COEFS] = {0.5f, -0.25f, 0.125f, 0.25f, 0.125f, -0.0625f};
    modem_tr_t tx, txDirect;
    modem_rec_t rx, rxDirect;
    // Clearing whole objects, padding included, is what allows the byte-wise comparisons after
    // initialisation.
    std::memset(&tx, 0, sizeof(tx));
    std::memset(&txDirect, 0, sizeof(txDirect));
    std::memset(&rx, 0, sizeof(rx));
    std::memset(&rxDirect, 0, sizeof(rxDirect));
    thunk->init_transmit_data(&tx, 3200, 28800, 1, coefs, V34_DATA_CALLER, 0);
    init_transmit_data(&txDirect, 3200, 28800, 1, coefs, V34_DATA_CALLER, 0);
    thunk->init_receive_data(&rx, 3200, 28800, 1, coefs, V34_DATA_ANSWERER);
    init_receive_data(&rxDirect, 3200, 28800, 1, coefs, V34_DATA_ANSWERER);
    EXPECT_EQ(0, std::memcmp(&txDirect, &tx, sizeof(tx)));
    EXPECT_EQ(0, std::memcmp(&rxDirect, &rx, sizeof(rx)));
    EXPECT_EQ(3200u, rx.params.symbol_rate);
    EXPECT_EQ(28800u, tx.params.data_rate);

    // The fixed seed gives the same bits on each run, so a failure can be repeated.
    std::mt19937 random(11);
    std::vector<uint32_t> sent, received;
    for (int frame = 0; frame < 30; ++frame) {
        int bits[V34_DATA_SCRAMBLER_BITS], unused = 7;
        uint32_t bitsDirect[V34_DATA_SCRAMBLER_BITS];
        for (uint32_t i = 0; i < V34_DATA_SCRAMBLER_BITS; ++i)
            bits[i] = static_cast<int>(bitsDirect[i] = random() & 1);
        // Starts at -1 so that a count left unwritten cannot match the direct call's.
        int used = -1, trace[V34_TRACE_WORDS];
        v34_float_pair pairs[V34_SYMBOLS_PER_FRAME];
        thunk->transmit_data(bits, nullptr, &used, &unused, &tx, pairs, trace);
        uint32_t usedDirect = 0, traceDirect[V34_TRACE_WORDS];
        float_complex symbols[V34_SYMBOLS_PER_FRAME];
        transmit_data(bitsDirect, nullptr, &usedDirect, 0, &txDirect, symbols, traceDirect);
        // Fatal, because the bits gathered from this frame are cut to this count.
        ASSERT_EQ(usedDirect, static_cast<uint32_t>(used)) << frame;
        for (int k = 0; k < V34_SYMBOLS_PER_FRAME; ++k) {
            // Exact equality is right for these floats: both paths run the same routine on the
            // same input and state, so even rounding must agree.
            EXPECT_EQ(symbols[k].re, pairs[k][0]) << frame << ", symbol " << k;
            EXPECT_EQ(symbols[k].im, pairs[k][1]) << frame << ", symbol " << k;
        }
        for (int i = 0; i < V34_TRACE_WORDS; ++i)
            EXPECT_EQ(traceDirect[i], static_cast<uint32_t>(trace[i])) << frame;
        // Only the bits the transmitter consumed are kept; the rest of the block was not sent and
        // would shift the later comparison.
        sent.insert(sent.end(), bitsDirect, bitsDirect + usedDirect);

        int out[V34_DATA_SCRAMBLER_BITS], count = -1;
        // The thunk's outputs start at 9 and the direct ones at 0, so a value the operation failed
        // to write back would show as a difference.
        float phase = 9, phaseDirect = 0;
        float_complex error = {9, 9}, errorDirect = {0, 0};
        // The same variable stands in for both unused outputs here, as it did for the transmitter;
        // the check for 7 below proves that neither operation writes to it.
        thunk->receive_data(out, &unused, &count, &unused, &rx, pairs, &phase, &error);
        uint32_t outDirect[V34_DATA_SCRAMBLER_BITS], countDirect = 0;
        receive_data(outDirect, 0, &countDirect, 0, &rxDirect, symbols, &phaseDirect, &errorDirect);
        ASSERT_EQ(countDirect, static_cast<uint32_t>(count)) << frame;
        for (uint32_t i = 0; i < countDirect; ++i)
            EXPECT_EQ(outDirect[i], static_cast<uint32_t>(out[i])) << frame << ", bit " << i;
        EXPECT_EQ(phaseDirect, phase) << frame;
        EXPECT_EQ(errorDirect.re, error.re) << frame;
        EXPECT_EQ(errorDirect.im, error.im) << frame;
        EXPECT_EQ(7, unused);
        received.insert(received.end(), out, out + count);
    }
    // The first frames come from decisions on no signal: the decoder's delay
    // and, through the descrambler, 23 bits after them are not compared.
    const size_t skip = delay * (rx.params.b - 1), settle = rx.params.b + V34_SCRAMBLER_TAP2;
    size_t compared = 0, wrong = 0;
    for (size_t i = settle; i + skip < received.size(); ++i, ++compared)
        wrong += sent[i] != received[i + skip];
    // Without a lower bound the test could pass with zero errors simply because few bits or none
    // were compared.
    EXPECT_GT(compared, 1500u);
    EXPECT_EQ(0u, wrong);

    // The soft PDSNR of the receiver's noise ratio: 20 dB + 6.
    rx.noise_ratio = 0.01f;
    EXPECT_EQ(get_soft_pdsnr(&rx), thunk->get_soft_pdsnr(&rx));
    EXPECT_NEAR(26.0f, thunk->get_soft_pdsnr(&rx), 1e-4f);
    EXPECT_TRUE(fake_targets::calls.empty());
    *keys = savedKeys;
}

// Compares addresses rather than contents, so an operation that returned a copy would fail even if
// the values matched.
TEST_F(BackThunk, DataOperationsAnswerTheirRecords)
{
    EXPECT_EQ(&second_TRN_ORG, thunk->get_second_TRN_ORG());
    EXPECT_EQ(&rate_reneg_S_ANS, thunk->get_rate_reneg_S_ANS());
    EXPECT_EQ(&global_set_MP_TYPE0, thunk->get_global_set_MP_TYPE0());
    EXPECT_EQ(&p2_report_global, thunk->get_p2_report_global());
    EXPECT_EQ(V90_Vector, thunk->v34GetBitVector());
    EXPECT_EQ(&CP, thunk->getCPptr());
    EXPECT_EQ(&CPt, thunk->getCPtptr());
    EXPECT_EQ(&CP_NOT, thunk->getCPnotPtr());
    EXPECT_EQ(&S_RRN, thunk->getS_RRN());
    EXPECT_EQ(MP_vector_ORG, thunk->get_MP_vector_ORG());
    EXPECT_EQ(&AorMu, thunk->getAorMu());
    EXPECT_EQ(&third_S_ANS, thunk->get_third_S_ANS());
    EXPECT_TRUE(fake_targets::calls.empty());
}

TEST_F(BackThunk, StoredWordsAndConstants)
{
    EXPECT_EQ(0, thunk->GetFPUControlWord());
    // The operation answers the word just stored, not the one it replaced.
    EXPECT_EQ(0x37F, thunk->RegisterFPUControlWord(0x37F));
    EXPECT_EQ(0x37F, thunk->GetFPUControlWord());
    EXPECT_EQ(32000, global_rate_for_56);
    // Likewise the new rate is returned, and the global itself is read afterwards to show that the
    // value was stored there.
    EXPECT_EQ(48000, thunk->set_global_rate_for_56(48000));
    EXPECT_EQ(48000, global_rate_for_56);
    EXPECT_EQ(150, thunk->GetWaitingCallDetector_DetectionTime_mSec());
    EXPECT_FLOAT_EQ(0.85f, thunk->GetWaitingCallDetector_DetectionThreshold());
    EXPECT_TRUE(fake_targets::calls.empty());
}

TEST_F(BackThunk, ComputedAnswersFollowTheirSources)
{
    // The echo delay: 190 with the Lucent codec family's driver, else
    // hardware property 11 through slot 111 (0 without hardware).
    fake_targets::results[111] = 0;
    EXPECT_EQ(0u, thunk->GetEchoDelay());
    fake_targets::results[111] = 23;
    EXPECT_EQ(23u, thunk->GetEchoDelay());
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(fake_targets::calls.empty());
    EXPECT_EQ(111, fake_targets::calls.back().slot);
    EXPECT_EQ(std::vector<uint64_t>{11}, fake_targets::calls.back().args);
    // Slot 111 still answers 23 at this point, so getting 190 shows that the driver check takes
    // precedence over the hardware property.
    fake_targets::lucentDriver = 1;
    EXPECT_EQ(190u, thunk->GetEchoDelay());

    // The extra delay of phase 3 is slot 124's.
    fake_targets::results[124] = 480;
    EXPECT_EQ(480u, thunk->getAdditionalDelayForPhaseIII());
    EXPECT_EQ(124, fake_targets::calls.back().slot);

    // With nothing enforced the answer is 0; the loop then shows that an enforced mode is passed
    // through as it is.
    EXPECT_EQ(0u, thunk->get_computational_mode());
    for (uint32_t mode : {0u, 1u, 2u}) {
        fake_targets::enforced = 1;
        fake_targets::enforcedMode = mode;
        EXPECT_EQ(mode, thunk->get_computational_mode());
    }

    EXPECT_EQ(0u, thunk->IsWaitingCallDetectorEnabled());
    fake_targets::boosterCaps = 1;
    EXPECT_EQ(1u, thunk->IsWaitingCallDetectorEnabled());

    EXPECT_STREQ("", thunk->GetPrintingsPrefix());
    fake_targets::slaveModem = 1;
    EXPECT_STREQ("2-nd modem:", thunk->GetPrintingsPrefix());
}

// Runs outside the fixture because it must see the state before creation. It expects a null
// instance at the start, so earlier tests must have deleted theirs. A second create hands back the
// existing object, which means one delete ends it for all holders.
TEST(BackThunkInstance, OneInstanceFromCreationToDeletion)
{
    EXPECT_EQ(nullptr, GetSADPTSXFObject());
    DeleteSADPTSXFObject(); // none: nothing
    StandAloneDPToStreamXF *first = CreateSADPTSXFObject();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, CreateSADPTSXFObject());
    EXPECT_EQ(first, GetSADPTSXFObject());
    DeleteSADPTSXFObject();
    EXPECT_EQ(nullptr, GetSADPTSXFObject());
}

TEST(BackThunkPointer, TheSetterStoresAndAnswersIt)
{
    StandAloneDPToStreamXF *thunk = CreateSADPTSXFObject();
    EXPECT_EQ(thunk, SetBackwardThunk(thunk));
    EXPECT_EQ(thunk, pBackwardThunk);
    // The pointer is cleared before the instance is deleted, so it does not go on pointing at a
    // destroyed object.
    EXPECT_EQ(nullptr, SetBackwardThunk(nullptr));
    EXPECT_EQ(nullptr, pBackwardThunk);
    DeleteSADPTSXFObject();
}

} // namespace
