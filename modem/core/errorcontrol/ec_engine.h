// The error-control engine behind the adapter: its option and flag
// registers, the command set and response block through which the adapter
// drives it, the phase scheduler, and the DCE and DTE buffers through which
// every protocol moves data.  All of it lives in one record over a module
// record (ec_module.h), so two engines run side by side in tests; the
// module's one engine is bound to the stream layer in ec_instance.cpp.
//
// Contexts: the stream layer's per-block processing (bottom half); the
// hang-up event from the controller's task is only recorded and carried
// out by the next per-block call.  No call may overlap another on the same
// record.  Every buffer here is of fixed size.
#ifndef MEROVIA_MODEM_CORE_ERRORCONTROL_EC_ENGINE_H
#define MEROVIA_MODEM_CORE_ERRORCONTROL_EC_ENGINE_H

#include "errorcontrol/ec_lapm.h"
#include "errorcontrol/ec_mnp.h"
#include "errorcontrol/ec_module.h"
#include "errorcontrol/ec_v42bis.h"
#include "errorcontrol/ec_v44.h"

#include <stdint.h>

// Adapter modes.
enum V42VmiMode : uint32_t {
    V42VMI_MODE_IDLE = 1,
    V42VMI_MODE_LINK_UP = 2,
    V42VMI_MODE_DATA = 3,
    V42VMI_MODE_NOTHING = 4,
    V42VMI_MODE_ESTABLISHING = 5,
};

// Adapter events (V42VMI_main's type).
enum V42VmiEvent : uint32_t {
    V42VMI_EV_RUN = 1,
    V42VMI_EV_RESET = 2,
    V42VMI_EV_START_LINK = 3,
    V42VMI_EV_START_DATA = 4,
    V42VMI_EV_STOP_DATA = 5,
    V42VMI_EV_DISCONNECT = 6,
};

// Engine response codes.
enum EcResponse : uint8_t {
    EC_RSP_CHECKSUM = 1,
    EC_RSP_SELF_TEST = 3,
    EC_RSP_IDENTIFICATION = 4,
    EC_RSP_LINK_STATUS = 5,
    EC_RSP_RESET = 6,
    EC_RSP_REMOTE_ERROR = 7,
    EC_RSP_LOCAL_ERROR = 8,
    EC_RSP_DONE = 9,
    EC_RSP_LOOP_PASSED = 11,
    EC_RSP_LOOP_FAILED = 12,
    EC_RSP_STATISTICS = 14,
    EC_RSP_FULL_STATUS = 15,
    EC_RSP_DTE_ESCAPE = 16,
    EC_RSP_DTE_BREAK = 17,
    EC_RSP_LINE_BREAK = 18,
    EC_RSP_DECODE_ERROR = 19,
};

// STATUS_BITS.
enum : uint8_t {
    EC_ST_LINK_REQUESTED = 0x01,
    EC_ST_LINK_UP = 0x02,
    EC_ST_DATA_STOPPED = 0x04,
    EC_ST_INACTIVITY = 0x08,
    EC_ST_EC_FAILED = 0x10,
    EC_ST_DISCONNECT = 0x20,
};

// REQ_LINK.
enum : uint8_t {
    EC_REQ_FALLBACK = 0x01,
    EC_REQ_MNP = 0x02,
    EC_REQ_LAPM = 0x04,
    EC_REQ_ANSWER = 0x08,
    EC_REQ_DIRECT = 0x10,
    EC_REQ_NO_EC_AT_SPEED = 0x20,
    EC_REQ_ORIGINATE = 0x40,
    EC_REQ_EC = 0x80,
};

// BMRregisters, by register and flag.
enum : uint32_t {
    EC_BMR_COUNT = 33,
    EC_BMR_RX_BREAK = 23,
    EC_BMR_BREAK = 25,
    EC_BMR_RESPONSE = 26,
    EC_BMR_LINK = 27,
    EC_BMR_DIRECT = 28,
    EC_BMR_MODE = 29,
};
enum : uint8_t {
    EC_LINK_DETECTION = 0x01,
    EC_LINK_DOWN = 0x02,
    EC_LINK_LOOP_TEST = 0x04,
    EC_LINK_PEER_REFUSED = 0x08,
    EC_LINK_ESTABLISHED = 0x10,
    EC_LINK_COMPRESSION = 0x20,
    EC_LINK_LAPM = 0x80,

    EC_MODE_V42BIS_IN_MNP = 0x01,
    EC_MODE_MNP_FRAME_SEEN = 0x08,
    EC_MODE_FIRST_ATTEMPT = 0x10,
    EC_MODE_MNP = 0x20,
    EC_MODE_LINE_HDLC = 0x40,
    EC_MODE_COMPRESSION = 0x80,

    EC_DIRECT_HALTING = 0x20,
    EC_DIRECT_VARIANT_A = 0x40,
    EC_DIRECT_VARIANT_B = 0x80,

    EC_BREAK_TO_SEND = 0x08,
    EC_BREAK_MNP_DATA = 0x40,
    EC_BREAK_FALLBACK_SEEN = 0x80,

    EC_RXBRK_WAITING = 0x01,
    EC_RXBRK_RECOVERY = 0x80,

    EC_RESPONSE_QUIET = 0x20,
};

// Scheduler phases.
enum EcPhase : uint8_t {
    EC_PH_RESET = 0,
    EC_PH_IDLE = 1,
    EC_PH_ESTABLISHING = 2,
    EC_PH_DISCONNECTING = 3,
    EC_PH_DATA = 4,
    EC_PH_HALT = 5,
    EC_PH_ENDED = 6,
    EC_PH_FINAL_WAIT = 7,
};

// Line interface codes.
enum EcInterface : uint8_t {
    EC_IF_CHARACTERS = 0,
    EC_IF_DIRECT_1 = 1,
    EC_IF_DIRECT_2 = 2,
    EC_IF_DIRECT_3 = 3,
    EC_IF_IDLE = 7,
    EC_IF_HDLC = 8,
    EC_IF_HDLC_FCS32 = 9,
};

enum : uint32_t {
    EC_OPTIONS = 24,
    EC_PARAMETERS = 26,
    EC_DEFAULT_PARAMETERS = 25,
    EC_RESPONSE_BYTES = 8,
    EC_BREAK_SLOTS = 4,
    EC_DCE_RX_BYTES = 1024,
    EC_DCE_TX_BYTES = 1024,
    EC_DTE_QUEUE_BYTES = 2048,
    EC_DTE_RX_STAGING = 2048,
    EC_DTE_RX_CHUNK = 300,
    EC_DTE_TX_STAGING = 410,
    EC_PASSES = 20,
    EC_SETUP_PASSES = 6,
    EC_VERSION = 10,
    EC_MAX_TX_SYMBOLS = 5360,
    EC_MAX_RX_SYMBOLS = 3000,
};

// Words of the stream layer's diagnostics record that the statistics fill.
enum : uint32_t {
    EC_DIAG_PROTOCOL = 74,
    EC_DIAG_MAX_INFO = 75,
    EC_DIAG_CLEARED_1 = 76,
    EC_DIAG_CLEARED_2 = 77,
    EC_DIAG_COMPRESSION = 78,
    EC_DIAG_DICTIONARY = 79,
    EC_DIAG_GOOD_BYTES = 93,
    EC_DIAG_BAD_BYTES = 95,
    EC_DIAG_FRAMES = 97,
    EC_DIAG_BAD_FRAMES = 99,
};

struct EcDceRx {
    uint16_t R, H, E, W; // read, handed-out end, readable end, write
    uint8_t data[EC_DCE_RX_BYTES];
};

struct EcInterfaceData {
    uint8_t code;
    uint8_t speed;
    uint8_t variant;
    uint8_t options[4];
    uint32_t emptyWords; // free FIFO words right after the last reconfiguration
};

// What the link protocols agreed; the status bytes report it.
struct EcLinkParams {
    uint8_t srej;
    uint8_t fcs32;
    uint16_t n401;        // agreed transmit information field
    uint16_t n401Initial; // the offer
    uint8_t v44;          // V.44 accepted
    uint8_t compression;  // compression accepted
    uint8_t p0;           // direction
    uint16_t p1;          // dictionary
    uint16_t p2;          // string length
    uint8_t txWindow;
    uint8_t rxWindow;
    uint8_t mnpBitOriented;
    uint8_t mnpBlock; // 0 to 3
    uint8_t mnpWindow;
    uint8_t mnpClass5;
    uint8_t mnpFixedField; // LT and LA in the short format
    uint8_t mnpMaxInfo;    // the information field may grow
};

enum : uint32_t {
    EC_COMMON_BUFFER_BYTES = 32768,
};

// Establishment: the phase, the detection state and the received chunk
// being read one character per pass.
struct EcEstab {
    uint8_t ec_estab_phase;
    uint8_t ans_org; // 1 this side originates
    uint8_t char_detected;
    uint8_t detect_cnt;
    uint8_t previous_char;
    uint8_t countx;
    uint8_t mdp_sent;
    uint8_t mdp_cnt; // MNP pattern characters sent
    uint8_t v42_call_no_ODP;
    uint8_t option7;
    uint8_t answering;   // the ADP has started
    uint8_t chunkHeld;   // a received chunk is being read
    uint8_t crc32Due;    // the switch to the 32-bit FCS waits for the FIFO
    uint8_t keptPending; // kept detection data still wait for DTE room
    uint8_t *async_in_pntr;
    uint16_t async_in_cntr;
    uint8_t *async_in_pntr_bak;
    uint16_t async_in_cntr_bak;
};

struct EcEngine {
    EcModule *ec;

    // Adapter.
    uint32_t V42VMI_mode;
    uint32_t v42vmi_config[6];
    uint8_t cmd_parameter_buffer[EC_PARAMETERS];
    uint8_t cmd_parameter_buffer_defult[EC_DEFAULT_PARAMETERS];
    uint8_t V42VMI_response[EC_RESPONSE_BYTES];
    uint32_t responsePending;
    uint32_t hangupRequested; // event 6 from the controller's task
    int32_t iAccumulatedCompRatioValue;
    int32_t iCyclesWithoutCompRatioReport;
    uint32_t lastBadByteReport; // ticks
    uint32_t rxSymbols;
    uint16_t last_nb_out;

    // Engine registers.
    uint8_t OISregisters[EC_OPTIONS];
    uint8_t STATUS_BITS;
    uint8_t REQ_LINK;
    uint8_t BMRregisters[EC_BMR_COUNT];
    uint8_t scm_main_phase;
    uint32_t TIM_10MS;
    uint32_t prescaler;
    uint16_t DTE_INAC_TIM;
    uint16_t DCE_INAC_TIM;
    uint32_t fhud_timer;
    uint32_t data_pass_timer;
    uint32_t connect_timer;
    uint8_t fhud_failed;
    uint8_t ecdc_self_test;
    uint8_t cmd_response_buffer[EC_RESPONSE_BYTES];
    uint8_t last_response;
    uint8_t reasonCode;
    uint8_t userCode;
    uint16_t TxBreakLength[EC_BREAK_SLOTS];
    uint16_t RxBreakLength[EC_BREAK_SLOTS];
    uint16_t RxBreakPointer[EC_BREAK_SLOTS];
    uint16_t RR_WRITE;             // the LAPM receive ring's write position
    uint16_t transmitted_frames;   // LAPM I frames sent
    uint16_t retransmitted_frames; // LAPM I frames sent again
    uint32_t TM_CNT;               // LAPM data waiting
    uint8_t enciphering;
    EcLinkParams link;
    EcEstab estab;
    EcLapm lapm;
    EcMnp mnp;
    EcMnp5 cl5;
    // The compressor block: the V.42bis trees, MNP class 5's tables with
    // the Annex A transmit ring behind them, or the data kept during
    // detection for a fallback.
    union {
        uint8_t common_buffer[EC_COMMON_BUFFER_BYTES];
        EcV42bisTrees trees;
    };
    EcV42bis bis;
    EcV44 v44;
    // The compression routine the data passes run while compression is on.
    uint32_t (*V42CompressFunction)(EcEngine *e);

    // DCE side.
    EcDceRx dce_rx_buffer;
    uint8_t dce_tx_buffer[EC_DCE_TX_BYTES];
    EcInterfaceData interface_data;
    uint32_t number_of_frame_ok;
    uint32_t number_of_frame_error;

    // DTE side.
    uint8_t dteRx[EC_DTE_RX_STAGING];
    uint32_t dteRxCount;
    uint32_t dteRxReleased;
    uint8_t dteTx[EC_DTE_TX_STAGING];
};

static_assert(sizeof(EcV42bisTrees) == EC_COMMON_BUFFER_BYTES,
              "both V.42bis trees fill the compressor block");

// Sets the engine to its state at module load over `ec`.
void ec_engine_init(EcEngine *e, EcModule *ec);

// The adapter.
uint32_t V42VMI_create(EcEngine *e, uint32_t speed, uint32_t bits, uint32_t answerer,
                       uint32_t v44Config, uint32_t v44Period, uint32_t v44Threshold);
uint32_t V42VMI_main(EcEngine *e, uint32_t type, const uint32_t *config);
uint32_t V42VMI_getbits(EcEngine *e, uint32_t *symbols, uint32_t count, uint32_t handle);
uint32_t V42VMI_putbits(EcEngine *e, const uint32_t *symbols, uint32_t count, uint32_t handle);
uint32_t V42VMI_delete(EcEngine *e);
void TCI_timer_10ms(EcEngine *e);
void CollectV42Statistics(EcEngine *e, uint32_t *record);
uint32_t V42VMI_Get_Version(void);
int32_t V42VMI_GetCompressionRatio(EcEngine *e);
uint32_t V42VMI_GetTransmittedNumber(EcEngine *e);
uint32_t V42VMI_GetRetransmittedNumber(EcEngine *e);
uint32_t V42VMI_GetTxIdleFlagsNumber(EcEngine *e);
uint32_t V42VMI_GetRxV14nonMark(EcEngine *e);
uint8_t V42ReadSRegData(EcEngine *e, uint32_t first, uint8_t *bytes, uint32_t count);
void V42WriteSRegData(EcEngine *e, uint32_t first, const uint8_t *bytes, uint32_t count);
void V42VMI_v80_submode_main(EcEngine *e);
void set_ois(EcEngine *e);
void cmd_Checksum(EcEngine *e);
// The engine's response path into the adapter.
void TCI_tx_response(EcEngine *e, const uint8_t *block);

// Commands.
void cmd_MAKE_LINK(EcEngine *e);
void cmd_INIT_LINK(EcEngine *e);
void cmd_ACC_LINK(EcEngine *e);
void cmd_NORM_LINK(EcEngine *e);
void cmd_OIS(EcEngine *e);
void cmd_HALT(EcEngine *e);
void cmd_STOP_LINK(EcEngine *e);
void cmd_START_DATA(EcEngine *e);
void cmd_STOP_DATA(EcEngine *e);
void cmd_SND_BRK(EcEngine *e);
void cmd_LOOP_TST(EcEngine *e);
void cmd_DIAG(EcEngine *e);
void cmd_GET_ID(EcEngine *e);
void cmd_GET_STAT(EcEngine *e);
void cmd_GET_STATUS(EcEngine *e);
void cmd_RESEND(EcEngine *e);
void cmd_resp_to_host(EcEngine *e, uint8_t code);
uint8_t ec_ratio_code(uint32_t lastNbOut);

// Engine entry points.
void scm_main(EcEngine *e);
void TCI_sw_reset(EcEngine *e);
void ini_link(EcEngine *e);
void link_made(EcEngine *e);
void configure_ECDC(EcEngine *e);
void configure_dce(EcEngine *e, uint32_t code);
void re_configure_dce(EcEngine *e);
void TCI_dte_brk_rx(EcEngine *e, uint16_t length);
void TCI_dce_brk_rx(EcEngine *e);
void TCI_dte_esc_seq_found(EcEngine *e);
uint16_t TCI_get_dte_brk(EcEngine *e);
void buff_rx_EC_brk(EcEngine *e, uint16_t length);
uint16_t get_EC_brk_length(EcEngine *e, uint16_t *position);
void clear_EC_ram(EcEngine *e);
void remote_err(EcEngine *e);
void local_err(EcEngine *e);
void test_good(EcEngine *e);
void test_bad(EcEngine *e, uint32_t kind);
void setup_timer(EcEngine *e, uint32_t *timer, int32_t n);
// A link register by its number, and whether the link is up.
inline uint8_t &bmr(EcEngine *e, uint32_t reg)
{
    return e->BMRregisters[reg];
}
inline bool link_up(const EcEngine *e)
{
    return e->STATUS_BITS & EC_ST_LINK_UP;
}
bool timer_expired(const EcEngine *e, uint32_t timer);
void normal_data_mode(EcEngine *e);
uint32_t common_job_in_data_mode(EcEngine *e);
void fallback(EcEngine *e);
bool ec_lapm_active(const EcEngine *e);
bool ec_mnp_active(const EcEngine *e);
bool ec_direct_active(const EcEngine *e);

// Establishment, the link protocols and the compression slot.
void ec_estab(EcEngine *e);
void init_ec_estab(EcEngine *e);
void v42_detection_phase(EcEngine *e);
void drop_the_link(EcEngine *e);
void rx_v42_detection_char(EcEngine *e);
void rec_odp_adp(EcEngine *e, uint8_t c);
void tx_v42_detection_char(EcEngine *e, uint8_t odd, uint8_t even);
void send_hdlc_flags(EcEngine *e);
void v42_establishment_phase(EcEngine *e);
void set_dce_in_hdlc_mode(EcEngine *e);
void change_to_32_crc(EcEngine *e);
void fb_char_buff_data(EcEngine *e);
void analyse_rx_data(EcEngine *e);
void send_buffered_data(EcEngine *e);
void user_send_buff_data(EcEngine *e, const uint8_t *bytes, uint32_t count);
void init_v42_hand_shake(EcEngine *e);
void v42(EcEngine *e);
void InitV42CompressFunction(EcEngine *e, uint32_t v44Config, uint32_t v44Period,
                             uint32_t v44Threshold);
void ClearV42CompressFunction(EcEngine *e);
typedef uint32_t (*EcCompressFunction)(EcEngine *e);
EcCompressFunction GetV42BisOrV44CompressFunction(EcEngine *e);
// The directions a LAPM link's compressor moves (bit 0 transmit, bit 1
// receive); the link pass moves the others itself.
uint8_t compressed_directions(const EcEngine *e);

// DCE side.
void dce_set_interface(EcEngine *e, uint8_t code, uint8_t speed, uint8_t variant,
                       const uint8_t *options);
uint32_t dce_get_rx_data(EcEngine *e, uint8_t **data, uint32_t *count);
void dce_rx_data_done(EcEngine *e);
void dce_set_rx_data(EcEngine *e, const uint32_t *words, uint32_t count);
void dce_clr_rx_buff(EcEngine *e);
void dce_clr_tx_buff(EcEngine *e);
uint32_t dce_set_tx_data(EcEngine *e, uint8_t **data);
void dce_tx_data_done(EcEngine *e, uint32_t count);
uint32_t dce_tx_buff_empty(EcEngine *e);
uint32_t dce_get_amount_of_frames(EcEngine *e);
uint32_t dce_tx_brk(EcEngine *e);
void dce_del_info_frms(EcEngine *e);
void dce_rx_status(EcEngine *e);

// DTE side.
uint32_t dte_get_rx_data(EcEngine *e, uint8_t **data, uint32_t *count);
void dte_rx_data_done(EcEngine *e);
uint32_t dte_set_tx_data(EcEngine *e, uint8_t **data);
void dte_tx_data_done(EcEngine *e, uint32_t count);
uint32_t dte_tx_buff_empty(EcEngine *e);
void dte_clr_rx_buff(EcEngine *e);
void dte_clr_tx_buff(EcEngine *e);
void dte_tx_brk(EcEngine *e);

#endif
