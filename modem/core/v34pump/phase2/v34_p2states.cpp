// Phase 2's object, its initialisation, the block driver and the state
// machines of both modems.
#include "v34pump/phase2/v34_phase2.h"

#include "controller/country/country.h"
#include "controller/stream/strm_services.h"
#include "lowspeed/float_utils.h"
#include "v34pump/params/v34_params.h"

extern "C" {

// Indexed by the state number, so the order must match the state values. The two recovery runs
// begin at entries 46 and 52 with six entries each, and the code reaches their later steps by
// adding 1 to 5 to the first.
const char *const states_names[P2_STATE_COUNT] = {
    "SILENCE_INFO0",
    "INFO0_INFO0",
    "A_INFO0",
    "INFO0_B",
    "A_B",
    "ANOT_B",
    "ANOT_BNOT",
    "ANOTNOT",
    "L1_TRANSMIT",
    "L2_TRANSMIT",
    "SECOND_A_B",
    "SECOND_ANOT_B",
    "SILENCE_B",
    "SILENCE_L1L2",
    "A_INFO1",
    "INFO1_SILENCE",
    "END_STATE",
    "B_INFO0",
    "INFO0_A",
    "B_A",
    "B_ANOT",
    "BNOT_ANOT",
    "SILENCE_ANOT",
    "SECOND_B_A",
    "SECOND_B_ANOT",
    "SECOND_BNOT_ANOT",
    "INFO1_A",
    "SILENCE_INFO1",
    "RECOV_ANOTNOT_TIMEOUT",
    "RECOV_SECOND_ANOT_TIMEOUT",
    "RECOV_SECOND_BNOT",
    "CALL_RETRAIN_SILENCE",
    "CALL_RETRAIN_B",
    "CALL_RESPPOND_TO_RETRAIN_A",
    "CALL_RESPPOND_TO_RETRAIN_SILENCE",
    "REPEATED_INFO_RECEIVE_INTERUPTED",
    "REPEATED_INFO_TRANSMIT_INTERUPTED",
    "REPEATED_INFO_RECEIVE_TRANSMIT_INTERUPTED",
    "RECEIVE_INFOMARKS",
    "FLASH_INFO",
    "FLASH2_INFO",
    "WAITING_FOR_END_INFO_REPEAT",
    "ANS_RETRAIN_SILENCE",
    "ANS_RETRAIN_A",
    "RECOVERY_A_WAITING_FOR_B",
    "END_STATE_DUE_TO_TIMEOUT_WAITING_FOR_RETRAIN_RESPONSE",
    "RECOVER_11_2_2_2_1_ST1",
    "RECOVER_11_2_2_2_1_ST2",
    "RECOVER_11_2_2_2_1_ST3",
    "RECOVER_11_2_2_2_1_ST4",
    "RECOVER_11_2_2_2_1_ST5",
    "RECOVER_11_2_2_2_1_ST6",
    "RECOVER_11_2_2_1_1_ST1",
    "RECOVER_11_2_2_1_1_ST2",
    "RECOVER_11_2_2_1_1_ST3",
    "RECOVER_11_2_2_1_1_ST4",
    "RECOVER_11_2_2_1_1_ST5",
    "RECOVER_11_2_2_1_1_ST6",
    "MOH__SILENCE_B",
    "MOH__SILENCE",
    "MOH__A_SILENCE",
    "MOH__A_B",
    "MOH__MH_B",
    "MOH__MH_MH",
    "MOH__SILENCE_BEFORE_END",
    "MOH__END_ON_HOLD",
    "MOH__END_FRR",
    "MOH__END_CLRD",
};

} // extern "C"

namespace
{

// Samples a retrain waits for the remote's answer: 15 s until the first
// phase 2 starts, then the no-carrier disconnect time.
int32_t retrainResponseTimeout = 120000;

// AB_detect must count more tone samples than this, so it answers 1 from the 41st on.
const int kSteadyTone = 40;
// 40 ms at 8000 samples per second. It is the end of the count before a reversal is answered, and
// also the round-trip count that must be passed before the remote's reversal is believed.
const int kReversalAt = 320;
// The part of a raw round-trip count that report_rtd takes off before the value is reported.
const int kRtdCorrection = P2_AB_REVERSAL_DELAY + 360;
// Tested as ++timer > kTimeOut, so it fires when the count reaches 16000, which is 2 s.
const int kTimeOut = 15999;

// Start value of the count up to kReversalAt. A larger delay starts it higher and shortens the
// wait: a delay of 40 gives 167 and leaves 153 counts, and from 193 on there is no wait.
int32_t reversal_start()
{
    return static_cast<int32_t>(QRBSTRM_MDMuGetSingleSampleDelay()) + 127;
}

// Receivers.
int info_rx(phase2_obj_t *p2, float x, int kind)
{
    // A time-out is passed on as idle, so the states that listen for the tone only while the INFO
    // receiver is idle go on listening.
    int report = P2_REPORT_IDLE;
    INFO_receive(&p2->info, &p2->info_rx, x, kind, &report);
    return report == P2_REPORT_TIME_OUT ? P2_REPORT_IDLE : report;
}

int tone_rx(phase2_obj_t *p2, float x)
{
    int delay = 0, report = P2_TONE_FILLING;
    AB_receive(&p2->tones, x, &delay, &report);
    return report;
}

void reset_info_rx(phase2_obj_t *p2)
{
    Init_INFO_receive(&p2->info, &p2->info_rx);
}

void reset_tone_rx(phase2_obj_t *p2, int mode)
{
    Init_AB_receive(&p2->tones, mode);
}

void reset_info_tx(phase2_obj_t *p2)
{
    Init_INFO_transmit(&p2->info, &p2->info_tx);
}

// Bit 0 of the confirmed INFO0's acknowledge word. It is read right after info_rx has reported a
// good frame.
uint32_t remote_ack(const phase2_obj_t *p2)
{
    return p2->info.info0_confirmed[P2_INFO0_ACK] & 1u;
}

// Transmitters; each answers 1 when the frame has gone out whole.
int send_info(phase2_obj_t *p2, float *out, int kind)
{
    int report = P2_REPORT_BUSY;
    INFO_transmit(&p2->info, &p2->info_tx, out, kind, &report);
    return report == P2_REPORT_SENT;
}

// The INFO transmitter from the start, advanced 40 samples at once: only
// the last is this step's output.
void restart_info(phase2_obj_t *p2, float *out, int kind)
{
    reset_info_tx(p2);
    for (int i = 0; i < P2_BLOCK; ++i)
        send_info(p2, out, kind);
    // Without this flag the send half would run for the same sample, replace the output and
    // advance the frame once more.
    p2->sample_out = 1;
}

void tone(phase2_obj_t *p2, float *out, int reverse)
{
    AB_transmit(&p2->tones, out, reverse);
}

// After a good INFO0 both receivers start afresh, and the own INFO0 is built with 1 where
// InitStateMachine builds it with 0. The next state is left to the calling case.
void take_info0(phase2_obj_t *p2)
{
    reset_tone_rx(p2, 3);
    reset_info_rx(p2);
    Set_INFO0(&p2->info, 1);
    p2_report_put_info_0(&p2->report, p2->info.info0_confirmed);
}

void report_rtd(phase2_obj_t *p2)
{
    // Corrects the count in place, so it must run once per measurement. Timers loaded from
    // rtd_count after this use the corrected value.
    p2->rtd_count -= kRtdCorrection;
    p2_report_put_rtd(&p2->report, p2->rtd_count);
}

// The two analysis passes of line probing over L1 and L2.
void l_analysis(phase2_obj_t *p2, float x)
{
    // l_count numbers the samples since start_l_analysis. 1300 is 20 beyond the 1280 samples that
    // L1 lasts, and the second pass starts there whether or not the first has reported.
    if (p2->l_count == 1300) {
        Init_L_receive(&p2->l_rx, 1);
        p2->l_pass = 1;
    }
    if (p2->l_pass < 2) {
        int report = P2_REPORT_BUSY;
        L_receive(&p2->l_rx, x, &report, p2->l_pass);
        if (report == P2_REPORT_L_DONE) {
            p2_report_put_received_level(&p2->report, p2->l_rx.level, p2->l_pass);
            p2_report_put_snr(&p2->report, L_pass_snr(&p2->l_rx, p2->l_pass), p2->l_pass);
            // Pass 2 means that nothing is running: further samples are only counted, until sample
            // 1300 starts pass 1 or the state ends at 4000.
            p2->l_pass = 2;
        }
    }
    ++p2->l_count;
}

void start_l_analysis(phase2_obj_t *p2)
{
    Init_L_receive(&p2->l_rx, 0);
    p2->l_pass = 0;
    p2->l_count = 0;
}

// States 46 and 52: INFO0 once more, the remote's INFO0 taken.
void recover_first(phase2_obj_t *p2, float x, float *out, int next)
{
    const int r = info_rx(p2, x, P2_INFO_KIND_INFO0);
    if (r == P2_REPORT_CRC_ERROR) {
        reset_info_rx(p2);
        reset_tone_rx(p2, 3);
    } else if (r == P2_REPORT_FRAME_GOOD) {
        take_info0(p2);
        p2->info0_seen = 1;
    }
    // The own frame runs to its end whatever became of the remote's INFO0; only its completion
    // changes the state.
    if (send_info(p2, out, P2_INFO_KIND_INFO0)) {
        p2->sample_count = 0;
        Init_AB_transmit(&p2->tones);
        p2->state = next;
    }
}

// INFO0 taken in the recovery states without the tone receiver's reset.
int recover_info0(phase2_obj_t *p2, float x)
{
    const int r = info_rx(p2, x, P2_INFO_KIND_INFO0);
    if (r == P2_REPORT_CRC_ERROR) {
        reset_info_rx(p2);
    } else if (r == P2_REPORT_FRAME_GOOD) {
        reset_info_rx(p2);
        Set_INFO0(&p2->info, 1);
        p2->info0_seen = 1;
        p2_report_put_info_0(&p2->report, p2->info.info0_confirmed);
    }
    return r;
}

// States 48 and 54.
void recover_third(phase2_obj_t *p2, float x, int next)
{
    // recover_info0 stands first so that the INFO receiver gets every sample; the tone receiver
    // gets one only when this test fails.
    if (recover_info0(p2, x) == P2_REPORT_FRAME_GOOD && remote_ack(p2)) {
        reset_tone_rx(p2, 3);
        p2->sample_count = 0;
        p2->state = next;
        return;
    }
    // The tone alone ends the repeats only if a good INFO0 was taken in this or an earlier
    // recovery step, as otherwise the remote's data would still be lacking.
    if (tone_rx(p2, x) == P2_TONE_PRESENT && p2->info0_seen) {
        p2->sample_count = 0;
        p2->state = next;
    }
}

void end_states(phase2_obj_t *p2, float *out)
{
    (void)p2;
    *out = 0;
}

// The answer modem's receive half: takes one sample, keeps the counts and chooses the state that
// answer_send then sends for. Without errors the run is INFO0_INFO0, INFO0_B or A_INFO0, A_B,
// ANOT_B, ANOT_BNOT, ANOTNOT, L1 and L2 sent, SECOND_A_B, SECOND_ANOT_B, SILENCE_B, SILENCE_L1L2,
// A_INFO1, INFO1_SILENCE, END_STATE. A case that needs a special sample, such as a reversal,
// writes it itself and sets sample_out.
void answer_step(phase2_obj_t *p2, float x, float *out)
{
    switch (p2->state) {
    case P2_SILENCE_INFO0:
    case P2_INFO0_INFO0: {
        // A fresh start lets A_B watch for a repeated INFO0 again; the last recovery step switches
        // that off.
        if (p2->state == P2_INFO0_INFO0)
            p2->skip_info_in_ab = 0;
        const int r = info_rx(p2, x, P2_INFO_KIND_INFO0);
        // The && calls tone_rx only while the INFO receiver is idle, so the tone receiver gets no
        // samples during a frame. Moving the call out of the condition would change what it
        // measures.
        if (r == P2_REPORT_CRC_ERROR ||
            (r == P2_REPORT_IDLE && tone_rx(p2, x) == P2_TONE_PRESENT)) {
            reset_info_rx(p2);
            reset_tone_rx(p2, 3);
            p2->state = P2_ANS_RECOVER_1;
        } else if (r == P2_REPORT_FRAME_GOOD) {
            take_info0(p2);
            p2->state = P2_INFO0_B;
        } else if (p2->state == P2_SILENCE_INFO0 && ++p2->sample_count >= 440) {
            // 440 samples are 55 ms of silence before the own INFO0.
            p2->sample_count = 0;
            p2->state = P2_INFO0_INFO0;
        }
        break;
    }
    case P2_A_INFO0: {
        const int r = info_rx(p2, x, P2_INFO_KIND_INFO0);
        if (r == P2_REPORT_CRC_ERROR ||
            (r == P2_REPORT_IDLE && tone_rx(p2, x) == P2_TONE_PRESENT)) {
            // The own INFO0 has already gone out whole when this state is reached, so recovery
            // skips its first step, which would finish that frame.
            reset_info_rx(p2);
            reset_tone_rx(p2, 3);
            p2->sample_count = 0;
            p2->state = P2_ANS_RECOVER_1 + 1;
        } else if (r == P2_REPORT_FRAME_GOOD) {
            take_info0(p2);
            p2->sample_count = 0;
            p2->state = P2_A_B;
        } else {
            ++p2->sample_count;
        }
        break;
    }
    case P2_INFO0_B:
        // The remote's INFO0 is already taken here, so a busy receiver is treated as a repeat of
        // it, and the own INFO0 starts again from the beginning.
        if (info_rx(p2, x, P2_INFO_KIND_INFO0) == P2_REPORT_BUSY) {
            p2->run_count = 0;
            Set_INFO0(&p2->info, 1);
            restart_info(p2, out, P2_INFO_KIND_INFO0);
            reset_tone_rx(p2, 3);
            p2->state = P2_REPEATED_INFO_TRANSMIT;
        } else {
            tone_rx(p2, x);
        }
        break;
    case P2_A_B:
    case P2_ANOT_B:
    case P2_ANOT_BNOT: {
        // skip_info_in_ab closes this way back into recovery; the INFO receiver then gets no
        // samples in these three states.
        if (!p2->skip_info_in_ab && info_rx(p2, x, P2_INFO_KIND_INFO0) == P2_REPORT_BUSY) {
            p2->run_count = 0;
            reset_tone_rx(p2, 3);
            Set_INFO0(&p2->info, 1);
            p2->sample_count = 0;
            p2->state = P2_ANS_RECOVER_1 + 1;
            break;
        }
        const int t = tone_rx(p2, x);
        if (p2->state == P2_A_B) {
            // The own tone must have lasted more than 1600 counts, 200 ms, before it is reversed.
            // The reversal sample is sent here, and rtd_count starts from it.
            if (t == P2_TONE_PRESENT && p2->sample_count > 1600) {
                tone(p2, out, 1);
                p2->sample_out = 1;
                p2->timer = 1;
                p2->rtd_count = 0;
                p2->sample_count = 0;
                p2->state = P2_ANOT_B;
            } else {
                ++p2->sample_count;
            }
        } else if (p2->state == P2_ANOT_B) {
            ++p2->rtd_count;
            // After 2 s without a reversal the tone, both receivers and the counts start over in
            // A_B.
            if (++p2->timer > kTimeOut) {
                Init_AB_transmit(&p2->tones);
                reset_tone_rx(p2, 3);
                reset_info_rx(p2);
                p2->timer = p2->rtd_count = p2->sample_count = 0;
                p2->state = P2_A_B;
            } else if (t == P2_TONE_REVERSAL && p2->rtd_count > kReversalAt) {
                // rtd_count now holds the samples from the own reversal to the remote's. One heard
                // within the first 320 is ignored; the caller also counts up to that limit before
                // it answers.
                p2->reversal_delay = reversal_start();
                report_rtd(p2);
                p2->state = P2_ANOT_BNOT;
            }
        } else if (p2->reversal_delay < kReversalAt) {
            ++p2->reversal_delay;
        } else {
            tone(p2, out, 1);
            p2->sample_out = 1;
            // The reversal sample counts as the first, so with the test > 80 the reversed tone
            // lasts exactly 80 samples, 10 ms, before L1 begins.
            p2->sample_count = 1;
            p2->state = P2_ANOTNOT;
        }
        break;
    }
    case P2_ANOTNOT:
        if (++p2->sample_count > 80) {
            Init_L_transmit(&p2->l_tx);
            p2->l_count = 0;
            p2->state = P2_L1_TRANSMIT;
        }
        break;
    case P2_L1_TRANSMIT:
        // The step that entered this state has already sent the first sample, so L1 lasts 1280
        // samples, 160 ms.
        if (++p2->l_count > 1279) {
            reset_tone_rx(p2, 0);
            p2->l_count = 0;
            p2->timer = 0;
            p2->state = P2_L2_TRANSMIT;
        }
        break;
    case P2_L2_TRANSMIT: {
        const int t = tone_rx(p2, x);
        ++p2->l_count;
        // A tone is believed only after one corrected round trip and 160 samples more: with
        // rtd_count 400, from count 561 on.
        if (t == P2_TONE_PRESENT && p2->l_count > p2->rtd_count + 160) {
            Init_AB_transmit(&p2->tones);
            p2->sample_count = 0;
            // A head start of two round trips for the limit tested in A_INFO1: with rtd_count 400
            // the timer starts at -800 and reaches 16000 after 16800 samples. The states in
            // between only count it on.
            p2->timer = -2 * p2->rtd_count;
            p2->state = P2_SECOND_A_B;
        } else if (++p2->timer >= 16000) {
            p2->sample_count = 0;
            Init_AB_transmit(&p2->tones);
            reset_tone_rx(p2, 3);
            p2->timer = 0;
            reset_info_rx(p2);
            p2->state = P2_RECOVERY_A_WAITING_FOR_B;
        }
        break;
    }
    case P2_SECOND_A_B:
        tone_rx(p2, x);
        ++p2->timer;
        // 400 samples are 50 ms of tone before its second reversal.
        if (++p2->sample_count >= 400) {
            tone(p2, out, 1);
            p2->sample_out = 1;
            p2->sample_count = 1;
            p2->state = P2_SECOND_ANOT_B;
        }
        break;
    case P2_SECOND_ANOT_B:
        tone_rx(p2, x);
        ++p2->timer;
        if (++p2->sample_count > 80)
            p2->state = P2_SILENCE_B;
        break;
    case P2_SILENCE_B:
        ++p2->timer;
        // The caller's reversal is the time mark for the probing analysis: l_count runs from here,
        // and this modem stays silent until it reaches 4000, which is 500 ms.
        if (tone_rx(p2, x) == P2_TONE_REVERSAL) {
            start_l_analysis(p2);
            p2->state = P2_SILENCE_L1L2;
        }
        break;
    case P2_SILENCE_L1L2:
        l_analysis(p2, x);
        ++p2->timer;
        if (p2->l_count >= 4000) {
            Init_AB_transmit(&p2->tones);
            reset_info_rx(p2);
            p2->state = P2_A_INFO1;
        }
        break;
    case P2_A_INFO1:
        if (info_rx(p2, x, P2_INFO_KIND_INFO1) == P2_REPORT_FRAME_GOOD) {
            // The own INFO1 is built after the remote's has arrived and is sent at once. The
            // caller does it the other way round and sends its INFO1 first.
            Info1Init(p2);
            Set_INFO1(&p2->info);
            p2_report_put_info_1(&p2->report, p2->info.info1_rx, 1);
            restart_info(p2, out, P2_INFO_KIND_INFO1);
            p2->state = P2_INFO1_SILENCE;
        } else if (++p2->timer > kTimeOut) {
            p2->timer = 0;
            // ANS_RETRAIN_SILENCE measures its silence with sample_count, so it must start from 0.
            p2->sample_count = 0;
            p2->state = P2_ANS_RETRAIN_SILENCE;
        }
        break;
    // Nothing is received here; answer_send leaves the state when INFO1 has gone out.
    case P2_INFO1_SILENCE:
        break;
    case P2_REPEATED_INFO_TRANSMIT:
        // The way back is INFO0_B, where answer_send finishes the frame now going out before the
        // tone takes over.
        if (AB_detect(p2, x)) {
            reset_info_rx(p2);
            p2->state = P2_INFO0_B;
        }
        break;
    case P2_ANS_RETRAIN_SILENCE:
        // The answer is not used, but the samples must be fed: run_count carries over into
        // ANS_RETRAIN_A, so a tone heard during these 70 ms of silence counts there.
        AB_detect(p2, x);
        if (++p2->sample_count > 560) {
            reset_info_rx(p2);
            p2->timer = 0;
            p2->rtd_count = 0;
            p2->sample_count = 0;
            p2->state = P2_ANS_RETRAIN_A;
        }
        break;
    case P2_ANS_RETRAIN_A:
        // A steady tone leads straight to A_B. A good INFO0 does so only if it acknowledges the
        // own one; otherwise the own INFO0 is sent again. The INFO receiver gets a sample only
        // while no steady tone is found.
        if (AB_detect(p2, x)) {
            p2->run_count = 0;
            p2->rtd_count = 0;
            reset_info_rx(p2);
            p2->state = P2_A_B;
        } else if (info_rx(p2, x, P2_INFO_KIND_INFO0) == P2_REPORT_FRAME_GOOD) {
            p2_report_put_info_0(&p2->report, p2->info.info0_confirmed);
            if (!remote_ack(p2)) {
                reset_info_rx(p2);
                restart_info(p2, out, P2_INFO_KIND_INFO0);
                p2->state = P2_REPEATED_INFO_TRANSMIT;
            } else {
                p2->run_count = 0;
                reset_tone_rx(p2, 3);
                p2->rtd_count = 0;
                p2->state = P2_A_B;
            }
        } else if (++p2->timer > retrainResponseTimeout) {
            // This state has no case in either half, so the modem stays in it, silent, until a
            // retrain or a new initialisation sets another.
            p2->state = P2_END_STATE_TIMEOUT;
        }
        break;
    case P2_RECOVERY_A_WAITING_FOR_B: {
        if (info_rx(p2, x, P2_INFO_KIND_INFO0) == P2_REPORT_BUSY) {
            p2->run_count = 0;
            reset_tone_rx(p2, 3);
            Set_INFO0(&p2->info, 1);
            restart_info(p2, out, P2_INFO_KIND_INFO0);
            p2->state = P2_REPEATED_INFO_TRANSMIT;
        } else if (tone_rx(p2, x) == P2_TONE_PRESENT) {
            ++p2->sample_count;
            p2->state = P2_A_B;
        }
        break;
    }
    case P2_ANS_RECOVER_1:
        recover_first(p2, x, out, P2_ANS_RECOVER_1 + 1);
        break;
    case P2_ANS_RECOVER_1 + 1:
        recover_info0(p2, x);
        // About 70 ms of tone. A good INFO0 that arrives meanwhile is noted in info0_seen, which
        // recover_third needs.
        if (++p2->sample_count > 562) {
            reset_tone_rx(p2, 3);
            restart_info(p2, out, P2_INFO_KIND_INFO0);
            p2->state = P2_ANS_RECOVER_1 + 2;
        }
        break;
    case P2_ANS_RECOVER_1 + 2:
        recover_third(p2, x, P2_ANS_RECOVER_1 + 3);
        break;
    // The two steps before this one have no case here: answer_send alone moves them on, and it
    // clears sample_count on the way in.
    case P2_ANS_RECOVER_1 + 5: {
        ++p2->sample_count;
        const int r = info_rx(p2, x, P2_INFO_KIND_INFO0);
        if (r == P2_REPORT_FRAME_GOOD || r == P2_REPORT_CRC_ERROR) {
            reset_info_rx(p2);
        } else if (r == P2_REPORT_IDLE && tone_rx(p2, x) == P2_TONE_PRESENT) {
            if (p2->sample_count >= 41) {
                // From here on A_B must not go back to recovery because of an INFO0. sample_count
                // is kept, so the tone already sent counts towards the 1600 of A_B.
                p2->skip_info_in_ab = 1;
                p2->state = P2_A_B;
            } else {
                ++p2->sample_count;
            }
        }
        break;
    }
    default:
        break;
    }
}

// The answer modem's transmitter in the state the step left it in.
void answer_send(phase2_obj_t *p2, float *out)
{
    // The step has run first, so a change of state already shows in the output of the same sample.
    switch (p2->state) {
    case P2_SILENCE_INFO0:
    case P2_SILENCE_B:
    case P2_SILENCE_L1L2:
    case P2_ANS_RETRAIN_SILENCE:
        *out = 0;
        break;
    case P2_INFO0_INFO0:
    case P2_INFO0_B:
        if (send_info(p2, out, P2_INFO_KIND_INFO0)) {
            // INFO0_B means that the remote's INFO0 is in, so the tone exchange can begin;
            // otherwise A_INFO0 sends the tone and goes on waiting for it. sample_count restarts
            // because A_B measures the tone's length with it.
            p2->sample_count = 0;
            Init_AB_transmit(&p2->tones);
            p2->state = p2->state == P2_INFO0_B ? P2_A_B : P2_A_INFO0;
        }
        break;
    case P2_REPEATED_INFO_TRANSMIT:
        // The end of the frame is not looked at: this state lasts until answer_step hears a steady
        // tone.
        send_info(p2, out, P2_INFO_KIND_INFO0);
        break;
    case P2_A_INFO0:
    case P2_A_B:
    case P2_ANOTNOT:
    case P2_SECOND_A_B:
    case P2_A_INFO1:
    case P2_ANS_RETRAIN_A:
    case P2_RECOVERY_A_WAITING_FOR_B:
    case P2_ANS_RECOVER_1 + 1:
    case P2_ANS_RECOVER_1 + 5:
    case P2_ANOT_B:
    case P2_ANOT_BNOT:
    case P2_SECOND_ANOT_B:
        // Reverse is 0 here because answer_step sends the reversal samples itself, one for each
        // reversal.
        tone(p2, out, 0);
        break;
    case P2_L1_TRANSMIT:
    case P2_L2_TRANSMIT:
        L_transmit(&p2->l_tx, out, p2->state == P2_L2_TRANSMIT);
        break;
    case P2_INFO1_SILENCE:
        if (send_info(p2, out, P2_INFO_KIND_INFO1))
            p2->state = P2_END_STATE;
        break;
    case P2_ANS_RECOVER_1:
        // recover_first sent this step's sample.
        break;
    case P2_ANS_RECOVER_1 + 2:
        send_info(p2, out, P2_INFO_KIND_INFO0);
        break;
    case P2_ANS_RECOVER_1 + 3:
        // The frame begun in the step before is finished first. Then a newly built INFO0 goes out
        // whole in the next step, and only after that the tone.
        if (send_info(p2, out, P2_INFO_KIND_INFO0)) {
            Init_AB_transmit(&p2->tones);
            reset_tone_rx(p2, 0);
            p2->sample_count = 0;
            Set_INFO0(&p2->info, 1);
            restart_info(p2, out, P2_INFO_KIND_INFO0);
            p2->state = P2_ANS_RECOVER_1 + 4;
        }
        break;
    case P2_ANS_RECOVER_1 + 4:
        if (send_info(p2, out, P2_INFO_KIND_INFO0)) {
            Init_AB_transmit(&p2->tones);
            reset_tone_rx(p2, 0);
            p2->sample_count = 0;
            p2->state = P2_ANS_RECOVER_1 + 5;
        }
        break;
    default:
        end_states(p2, out);
        break;
    }
}

// The call modem's receive half, the counterpart of answer_step: here the remote's L1 and L2 are
// analysed first and the own are sent afterwards. Without errors the run is INFO0_INFO0, INFO0_A
// or B_INFO0, B_A, B_ANOT, BNOT_ANOT, SILENCE_ANOT, SILENCE_L1L2, SECOND_B_A, SECOND_B_ANOT,
// SECOND_BNOT_ANOT, L1 and L2 sent, INFO1_A, SILENCE_INFO1, END_STATE.
void call_step(phase2_obj_t *p2, float x, float *out)
{
    switch (p2->state) {
    case P2_SILENCE_INFO0:
        // The caller counts no silence before its INFO0; this same sample is already handled as
        // INFO0_INFO0.
        p2->state = P2_INFO0_INFO0;
        // fall through
    case P2_INFO0_INFO0:
    case P2_B_INFO0: {
        // Read before the state changes: true while the own INFO0 is still going out, false once
        // call_send has gone on to the tone.
        const bool first = p2->state == P2_INFO0_INFO0;
        if (first)
            p2->skip_info_in_ab = 0;
        const int r = info_rx(p2, x, P2_INFO_KIND_INFO0);
        if (r == P2_REPORT_CRC_ERROR ||
            (r == P2_REPORT_IDLE && tone_rx(p2, x) == P2_TONE_PRESENT)) {
            reset_info_rx(p2);
            reset_tone_rx(p2, 3);
            p2->state = first ? P2_CALL_RECOVER_1 : P2_REPEATED_INFO_RECEIVE_TRANSMIT;
        } else if (r == P2_REPORT_FRAME_GOOD) {
            p2->run_count = 0;
            take_info0(p2);
            p2->state = first ? P2_INFO0_A : P2_B_A;
        }
        break;
    }
    case P2_INFO0_A:
        if (info_rx(p2, x, P2_INFO_KIND_INFO0) == P2_REPORT_BUSY) {
            p2->run_count = 0;
            reset_tone_rx(p2, 3);
            reset_info_tx(p2);
            p2->state = P2_REPEATED_INFO_TRANSMIT;
        } else {
            tone_rx(p2, x);
            // Not cleared on the way into B_A, so the samples spent here count towards its limit
            // of 350.
            ++p2->run_count;
        }
        break;
    case P2_B_A:
    case P2_B_ANOT: {
        if (!p2->skip_info_in_ab && info_rx(p2, x, P2_INFO_KIND_INFO0) == P2_REPORT_BUSY) {
            p2->run_count = 0;
            reset_tone_rx(p2, 3);
            reset_info_tx(p2);
            p2->state = P2_REPEATED_INFO_TRANSMIT;
            break;
        }
        const int t = tone_rx(p2, x);
        if (p2->state == P2_B_A) {
            ++p2->run_count;
            // A reversal is ignored until run_count has passed 350. CALL_RETRAIN_B enters with 390
            // after a steady tone, so there the first reversal counts.
            if (t == P2_TONE_REVERSAL && p2->run_count > 350) {
                p2->reversal_delay = reversal_start();
                ++p2->timer;
                p2->state = P2_B_ANOT;
            }
        } else {
            ++p2->timer;
            if (p2->reversal_delay < kReversalAt) {
                ++p2->reversal_delay;
            } else {
                tone(p2, out, 1);
                p2->sample_out = 1;
                // The caller's own round-trip measurement starts from this reversal and ends at
                // the remote's second one in SILENCE_ANOT.
                p2->rtd_count = 0;
                p2->sample_count = 1;
                p2->state = P2_BNOT_ANOT;
            }
        }
        break;
    }
    case P2_BNOT_ANOT:
    case P2_SILENCE_ANOT: {
        if (info_rx(p2, x, P2_INFO_KIND_INFO0) == P2_REPORT_BUSY) {
            p2->run_count = 0;
            reset_tone_rx(p2, 3);
            reset_info_tx(p2);
            // Unlike in B_A, the own INFO0 is built with 0 again, as at the start, and the next
            // state waits for the remote's INFO0 to be received anew.
            Set_INFO0(&p2->info, 0);
            p2->state = P2_REPEATED_INFO_RECEIVE_TRANSMIT;
            break;
        }
        const int t = tone_rx(p2, x);
        if (p2->state == P2_BNOT_ANOT) {
            ++p2->rtd_count;
            ++p2->timer;
            if (++p2->sample_count > 80)
                p2->state = P2_SILENCE_ANOT;
        } else if (t == P2_TONE_REVERSAL && p2->rtd_count > kReversalAt) {
            start_l_analysis(p2);
            // Must stand before report_rtd: the raw count, correction included, is the head start
            // for the limit of 7199 in SECOND_B_A. A raw count of 900 allows 8100 samples from
            // here.
            p2->timer = -p2->rtd_count;
            report_rtd(p2);
            p2->state = P2_SILENCE_L1L2;
        } else {
            ++p2->rtd_count;
            // The timer runs on from B_ANOT, so the time spent waiting to answer the first
            // reversal counts too.
            if (++p2->timer > kTimeOut) {
                reset_tone_rx(p2, 3);
                p2->state = P2_RECOV_ANOTNOT_TIMEOUT;
            }
        }
        break;
    }
    case P2_SILENCE_L1L2:
        l_analysis(p2, x);
        ++p2->timer;
        if (p2->l_count >= 4000) {
            Init_AB_transmit(&p2->tones);
            reset_tone_rx(p2, 3);
            // Loaded here already, unlike in B_A. It rests until the remote's reversal comes, and
            // SECOND_B_ANOT then counts it up to 320.
            p2->reversal_delay = reversal_start();
            p2->state = P2_SECOND_B_A;
        }
        break;
    case P2_SECOND_B_A:
        if (tone_rx(p2, x) == P2_TONE_REVERSAL) {
            ++p2->reversal_delay;
            p2->state = P2_SECOND_B_ANOT;
        } else if (++p2->timer > 7199) {
            // No second reversal came. The caller goes on without it and sends its own reversal
            // after 320 more samples, timed from this 0.
            p2->timer = 0;
            p2->state = P2_RECOV_SECOND_ANOT_TIMEOUT;
        }
        break;
    case P2_SECOND_B_ANOT:
        if (p2->reversal_delay < kReversalAt) {
            ++p2->reversal_delay;
        } else {
            tone(p2, out, 1);
            p2->sample_out = 1;
            p2->sample_count = 1;
            p2->state = P2_SECOND_BNOT_ANOT;
        }
        break;
    case P2_SECOND_BNOT_ANOT:
        // Counted as in ANOTNOT: 80 samples of reversed tone, the reversal sample included, and
        // then L1.
        if (++p2->sample_count > 80) {
            p2->l_count = 0;
            Init_L_transmit(&p2->l_tx);
            p2->state = P2_L1_TRANSMIT;
        }
        break;
    case P2_L1_TRANSMIT:
        if (++p2->l_count > 1279) {
            reset_tone_rx(p2, 0);
            p2->l_count = 0;
            // The timer starts one corrected round trip below 0, so the limit of 5199 in L2 allows
            // 650 ms plus that time for the answer modem's tone.
            p2->timer = -p2->rtd_count;
            p2->state = P2_L2_TRANSMIT;
        }
        break;
    case P2_L2_TRANSMIT: {
        const int t = tone_rx(p2, x);
        ++p2->l_count;
        // A tone in the first 800 counts of L2, 100 ms, is ignored. INFO1 is built here, when the
        // analysis of the remote's probing is long over.
        if (t == P2_TONE_PRESENT && p2->l_count > 800) {
            Info1Init(p2);
            Set_INFO1(&p2->info);
            reset_info_tx(p2);
            p2->state = P2_INFO1_A;
        } else if (++p2->timer > 5199) {
            // InitBasics leaves the state alone but clears sample_count, from which the retrain
            // silence is measured.
            InitBasics(p2);
            p2->state = P2_CALL_RETRAIN_SILENCE;
        }
        break;
    }
    case P2_INFO1_A:
        // The samples only keep the tone receiver fed; call_send ends this state when INFO1 has
        // gone out.
        tone_rx(p2, x);
        break;
    case P2_SILENCE_INFO1:
        if (info_rx(p2, x, P2_INFO_KIND_INFO1) == P2_REPORT_FRAME_GOOD) {
            // An accepted INFO1a ends phase 2. The parameters are calculated before the report is
            // written, and the break keeps the timer from moving the state on.
            if (p2_info1a_acceptable(p2)) {
                p2->state = P2_END_STATE;
                calculate_parameters_after_info1(p2);
                p2_report_put_info_1(&p2->report, p2->info.info1_rx, 0);
                break;
            }
            // A symbol-rate code without a rate: this INFO1a is not taken.
            reset_info_rx(p2);
        }
        // call_send loads the timer with minus one round trip, so the wait is 700 ms beyond that.
        // Afterwards the caller listens for marks or for the answer modem's tone.
        if (++p2->timer > 5600) {
            reset_info_rx(p2);
            p2->run_count = 0;
            p2->state = P2_RECEIVE_INFOMARKS;
        }
        break;
    case P2_RECOV_ANOTNOT_TIMEOUT:
        if (tone_rx(p2, x) == P2_TONE_PRESENT) {
            Init_AB_transmit(&p2->tones);
            // With run_count back at 0, B_A again demands more than 350 samples before it believes
            // a reversal.
            p2->rtd_count = p2->timer = p2->reversal_delay = p2->run_count = 0;
            p2->state = P2_B_A;
        }
        break;
    case P2_RECOV_SECOND_ANOT_TIMEOUT:
        if (++p2->timer >= 320) {
            tone(p2, out, 1);
            p2->sample_out = 1;
            p2->timer = 1;
            p2->state = P2_RECOV_SECOND_BNOT;
        }
        break;
    case P2_RECOV_SECOND_BNOT:
        // Steps of 2 from 1 pass 80 after 40 samples, so the reversed tone lasts 5 ms here against
        // 10 ms in SECOND_BNOT_ANOT.
        p2->timer += 2;
        if (p2->timer > 80) {
            Init_L_transmit(&p2->l_tx);
            p2->l_count = 0;
            p2->state = P2_L1_TRANSMIT;
        }
        break;
    case P2_CALL_RETRAIN_SILENCE:
        // Keeps B_A, once it is reached, from going back to the INFO0 repeat.
        p2->skip_info_in_ab = 1;
        AB_detect(p2, x);
        if (++p2->sample_count > 560) {
            p2->timer = 0;
            p2->rtd_count = 0;
            p2->state = P2_CALL_RETRAIN_B;
        }
        break;
    case P2_CALL_RETRAIN_B:
        if (AB_detect(p2, x)) {
            p2->run_count = 390;
            p2->rtd_count = 0;
            p2->state = P2_B_A;
        } else if (info_rx(p2, x, P2_INFO_KIND_INFO0) == P2_REPORT_FRAME_GOOD) {
            p2_report_put_info_0(&p2->report, p2->info.info0_confirmed);
            // Without the acknowledgement the remote has not confirmed the own INFO0, so it is
            // sent again from its start. With it the tone exchange begins, and run_count 0 makes
            // B_A wait its full 350 samples.
            if (!remote_ack(p2)) {
                reset_info_rx(p2);
                reset_info_tx(p2);
                p2->state = P2_REPEATED_INFO_TRANSMIT;
            } else {
                p2->run_count = 0;
                reset_tone_rx(p2, 3);
                reset_info_rx(p2);
                p2->rtd_count = 0;
                p2->state = P2_B_A;
            }
        } else if (++p2->timer > retrainResponseTimeout) {
            p2->state = P2_END_STATE_TIMEOUT;
        }
        break;
    case P2_CALL_RESPOND_TO_RETRAIN_A:
        tone_rx(p2, x);
        // 50 ms here and 70 ms in the next state, both silent; the caller's tone starts in B_A.
        if (++p2->timer > 400) {
            p2->timer = 0;
            p2->state = P2_CALL_RESPOND_TO_RETRAIN_SILENCE;
        }
        break;
    case P2_CALL_RESPOND_TO_RETRAIN_SILENCE:
        tone_rx(p2, x);
        if (++p2->timer > 560) {
            InitBasics(p2);
            p2->state = P2_B_A;
        }
        break;
    case P2_REPEATED_INFO_TRANSMIT:
        // A good INFO0 that acknowledges the own one leads to the two closing frames of FLASH_INFO
        // and FLASH2_INFO. Otherwise the tone receiver gets the same sample too, and a steady tone
        // leads back to INFO0_A.
        if (info_rx(p2, x, P2_INFO_KIND_INFO0) == P2_REPORT_FRAME_GOOD && remote_ack(p2)) {
            p2->state = P2_FLASH_INFO;
        } else if (AB_detect(p2, x)) {
            reset_info_rx(p2);
            p2->run_count = 0;
            p2->state = P2_INFO0_A;
        }
        break;
    case P2_REPEATED_INFO_RECEIVE_TRANSMIT: {
        const int r = info_rx(p2, x, P2_INFO_KIND_INFO0);
        if (r == P2_REPORT_FRAME_GOOD) {
            p2_report_put_info_0(&p2->report, p2->info.info0_confirmed);
            if (remote_ack(p2)) {
                p2->state = P2_FLASH_INFO;
            } else {
                p2->run_count = 0;
                reset_tone_rx(p2, 3);
                reset_info_tx(p2);
                Set_INFO0(&p2->info, 1);
                reset_info_rx(p2);
                p2->state = P2_REPEATED_INFO_TRANSMIT;
            }
        } else if (r == P2_REPORT_CRC_ERROR) {
            // A damaged frame only restarts the receiver; the state waits on for a good one.
            reset_info_rx(p2);
        }
        break;
    }
    case P2_RECEIVE_INFOMARKS:
        // A steady tone here is taken as a retrain of the answer modem, which sends its tone after
        // 70 ms of silence. Until then the samples are received as marks.
        if (AB_detect(p2, x)) {
            p2->timer = 0;
            p2->run_count = 0;
            p2->state = P2_CALL_RESPOND_TO_RETRAIN_A;
        } else {
            info_rx(p2, x, P2_INFO_KIND_MARKS);
        }
        break;
    case P2_FLASH_INFO:
    case P2_FLASH2_INFO:
        // The report is not looked at: call_send moves both states on at the end of a frame.
        info_rx(p2, x, P2_INFO_KIND_INFO0);
        break;
    case P2_WAITING_FOR_END_INFO_REPEAT:
        if (AB_detect(p2, x)) {
            reset_info_rx(p2);
            p2->run_count = 0;
            p2->state = P2_B_A;
        }
        break;
    case P2_CALL_RECOVER_1:
        recover_first(p2, x, out, P2_CALL_RECOVER_1 + 1);
        break;
    case P2_CALL_RECOVER_1 + 1:
        recover_info0(p2, x);
        // 322 samples are about 40 ms of tone, against the 562 of the answer modem's same step.
        if (++p2->sample_count > 322) {
            reset_info_tx(p2);
            reset_tone_rx(p2, 3);
            p2->state = P2_CALL_RECOVER_1 + 2;
        }
        break;
    case P2_CALL_RECOVER_1 + 2:
        recover_third(p2, x, P2_CALL_RECOVER_1 + 3);
        break;
    case P2_CALL_RECOVER_1 + 3:
    case P2_CALL_RECOVER_1 + 4: {
        const int r = info_rx(p2, x, P2_INFO_KIND_INFO0);
        // Either result only readies the receiver for another frame; call_send moves these two
        // steps on.
        if (r == P2_REPORT_FRAME_GOOD || r == P2_REPORT_CRC_ERROR)
            reset_info_rx(p2);
        break;
    }
    case P2_CALL_RECOVER_1 + 5: {
        const int r = info_rx(p2, x, P2_INFO_KIND_INFO0);
        if (r == P2_REPORT_FRAME_GOOD || r == P2_REPORT_CRC_ERROR) {
            reset_info_rx(p2);
        } else if (r == P2_REPORT_IDLE && tone_rx(p2, x) == P2_TONE_PRESENT) {
            // Starting from 0, the 42nd tone sample leaves this state. Samples without tone do not
            // clear the count, and B_A begins with it at 42.
            if (p2->run_count >= 41) {
                p2->skip_info_in_ab = 1;
                p2->state = P2_B_A;
            }
            ++p2->run_count;
        }
        break;
    }
    default:
        break;
    }
}

// Sends for the state in which call_step has left the modem. States without a case of their own
// end in the default and are silent.
void call_send(phase2_obj_t *p2, float *out)
{
    switch (p2->state) {
    case P2_SILENCE_ANOT:
    case P2_SILENCE_L1L2:
    case P2_SILENCE_INFO1:
    case P2_RECOV_ANOTNOT_TIMEOUT:
    case P2_CALL_RETRAIN_SILENCE:
    case P2_CALL_RESPOND_TO_RETRAIN_A:
    case P2_CALL_RESPOND_TO_RETRAIN_SILENCE:
    case P2_RECEIVE_INFOMARKS:
        *out = 0;
        break;
    case P2_INFO0_INFO0:
    case P2_INFO0_A:
        if (send_info(p2, out, P2_INFO_KIND_INFO0)) {
            Init_AB_transmit(&p2->tones);
            // INFO0_A means that the remote's INFO0 is in, so the tone exchange can begin;
            // otherwise B_INFO0 sends the tone and goes on waiting for it.
            p2->state = p2->state == P2_INFO0_A ? P2_B_A : P2_B_INFO0;
        }
        break;
    case P2_REPEATED_INFO_TRANSMIT:
    case P2_REPEATED_INFO_RECEIVE_TRANSMIT:
        send_info(p2, out, P2_INFO_KIND_INFO0);
        break;
    case P2_FLASH_INFO:
    case P2_FLASH2_INFO:
        if (send_info(p2, out, P2_INFO_KIND_INFO0)) {
            p2->run_count = 0;
            Set_INFO0(&p2->info, 1);
            Init_AB_transmit(&p2->tones);
            // The first end of a frame leads to FLASH2_INFO, the second to the tone of
            // WAITING_FOR_END_INFO_REPEAT.
            p2->state =
                p2->state == P2_FLASH_INFO ? P2_FLASH2_INFO : P2_WAITING_FOR_END_INFO_REPEAT;
        }
        break;
    case P2_B_INFO0:
    case P2_B_A:
    case P2_B_ANOT:
    case P2_BNOT_ANOT:
    case P2_SECOND_B_A:
    case P2_SECOND_B_ANOT:
    case P2_SECOND_BNOT_ANOT:
    case P2_RECOV_SECOND_ANOT_TIMEOUT:
    case P2_RECOV_SECOND_BNOT:
    case P2_CALL_RETRAIN_B:
    case P2_WAITING_FOR_END_INFO_REPEAT:
    case P2_CALL_RECOVER_1 + 1:
    case P2_CALL_RECOVER_1 + 5:
        tone(p2, out, 0);
        break;
    case P2_L1_TRANSMIT:
    case P2_L2_TRANSMIT:
        L_transmit(&p2->l_tx, out, p2->state == P2_L2_TRANSMIT);
        break;
    case P2_INFO1_A:
        if (send_info(p2, out, P2_INFO_KIND_INFO1)) {
            reset_info_rx(p2);
            p2->timer = -p2->rtd_count;
            p2->state = P2_SILENCE_INFO1;
        }
        break;
    case P2_CALL_RECOVER_1:
        break;
    case P2_CALL_RECOVER_1 + 2:
        // INFO0 is repeated from its start until recover_third moves the state on.
        if (send_info(p2, out, P2_INFO_KIND_INFO0))
            reset_info_tx(p2);
        break;
    case P2_CALL_RECOVER_1 + 3:
    case P2_CALL_RECOVER_1 + 4:
        if (send_info(p2, out, P2_INFO_KIND_INFO0)) {
            Init_AB_transmit(&p2->tones);
            reset_tone_rx(p2, 3);
            Set_INFO0(&p2->info, 1);
            p2->run_count = 0;
            // Step 4 becomes 5 and step 5 becomes 6, so these states must keep consecutive
            // numbers. The end of an INFO0 frame ends each of them.
            ++p2->state;
        }
        break;
    default:
        end_states(p2, out);
        break;
    }
}

// Puts transmitters, receivers and most counts back to their start, but leaves state, rtd_count,
// info0_seen and skip_info_in_ab as they are. A caller that wants another state sets it
// afterwards.
void reset_basics(phase2_obj_t *p2)
{
    reset_info_tx(p2);
    reset_info_rx(p2);
    reset_tone_rx(p2, 3);
    Init_AB_transmit(&p2->tones);
    p2->reversal_delay = reversal_start();
    p2->sample_count = p2->run_count = p2->l_count = p2->timer = 0;
}

} // namespace

extern "C" {

int32_t P2_retrain_response_timeout(void)
{
    // One value serves all phase 2 objects; the latest InitStateMachine decides it.
    return retrainResponseTimeout;
}

void P2_set_default_configuration(p2_config_obj_t *cfg)
{
    cfg->words[0] = 0;
    for (int k = 1; k <= 8; ++k)
        cfg->words[k] = 1;
    for (int k = 9; k <= 13; ++k)
        cfg->words[k] = 0;
    cfg->word14 = 1.0f;
}

// Mode 0 is the caller. The roles are set before the frames are built and the receivers reset,
// since those calls work on the same objects. Both modems start in INFO0_INFO0, so the answer
// modem's 440 samples of silence are not used on this way in.
void InitStateMachine(phase2_obj_t *p2, int mode)
{
    p2_report_init(&p2->report);
    p2->mode = mode;
    p2->info.is_caller = mode == 0 ? 1 : 0;
    p2->tones.is_answerer = mode == 0 ? 0 : 1;
    Set_INFO1(&p2->info);
    Set_INFO0(&p2->info, 0);
    reset_info_tx(p2);
    reset_info_rx(p2);
    reset_tone_rx(p2, 3);
    p2->state = P2_INFO0_INFO0;
    p2->rtd_count = 0;
    p2->reversal_delay = reversal_start();
    p2->sample_count = p2->l_count = p2->timer = 0;
    // 800 samples are a tenth of a second, so a disconnect time of 150 gives 120000, the 15 s of
    // the initial value.
    retrainResponseTimeout = static_cast<int32_t>(GetNoCarrierDisconnectTime()) * 800;
}

void P2_init(phase2_obj_t *p2, p2_config_obj_t *cfg, MODEM_MODE mode, p2contrl_controlers p2_56k,
             int info0_extra)
{
    p2->info0_extra = info0_extra;
    p2->info.info0_extra = info0_extra;
    p2->p2_56k = p2_56k;
    p2->info.is_caller = mode == 0 ? 1 : 0;
    Info0Init(&p2->info, cfg);
    const v34params_obj_t *p = GetV34ParamPtr();
    // dBm / 10 is the base-ten exponent of a power ratio. Both receivers get the same threshold,
    // and it is stored before InitStateMachine initialises them.
    p2->signal_threshold =
        p->ZERO_dBm_IN_RMS * fFltutlExtractPowerValueFromTable(p->POWER_THRESH_IN_dBm / 10);
    p2->tones.signal_threshold = p2->signal_threshold;
    p2->info_rx.signal_threshold = p2->signal_threshold;
    InitStateMachine(p2, mode);
    // P2_main chooses the machine by this value: 0 runs the caller's, any other the answer
    // modem's.
    p2->is_answerer = mode;
    p2->low_cpu = 0;
    p2->tones.decimation_count = 1;
    p2->tones.decimation_step = 4.0f;
    p2->info0_seen = 0;
    p2->only_2400 = 0;
}

// Runs one block, 40 samples or 5 ms; rx, tx and trace must each hold that many. trace gets the
// state after each sample, and the last one is returned.
int P2_main(phase2_obj_t *p2, float *rx, float *tx, int *trace)
{
    for (int i = 0; i < P2_BLOCK; ++i) {
        if (p2->is_answerer)
            AnswerStateMachine(p2, rx[i], &tx[i]);
        else
            CallerStateMachine(p2, rx[i], &tx[i]);
        trace[i] = p2->state;
    }
    return trace[P2_BLOCK - 1];
}

// One sample in, one sample out. The step half may send the sample itself and say so in
// sample_out; otherwise the send half does it. The flag must be cleared for each sample, or the
// send half would stay switched off.
void AnswerStateMachine(phase2_obj_t *p2, float sample, float *out)
{
    *out = 0;
    p2->sample_out = 0;
    answer_step(p2, sample, out);
    if (!p2->sample_out)
        answer_send(p2, out);
}

void CallerStateMachine(phase2_obj_t *p2, float sample, float *out)
{
    *out = 0;
    p2->sample_out = 0;
    call_step(p2, sample, out);
    if (!p2->sample_out)
        call_send(p2, out);
}

void InitBasics(phase2_obj_t *p2)
{
    reset_basics(p2);
}

int CALL_Initiate_Retrain(phase2_obj_t *p2)
{
    // The state is set after the reset, which leaves it alone. The silence that follows is counted
    // from the cleared sample_count.
    reset_basics(p2);
    p2->state = P2_CALL_RETRAIN_SILENCE;
    return p2->reversal_delay;
}

int ANS_Initiate_Retrain(phase2_obj_t *p2)
{
    reset_basics(p2);
    p2->state = P2_ANS_RETRAIN_SILENCE;
    return p2->reversal_delay;
}

void init_rx_info(float_complex *state)
{
    // With a previous symbol of 0 the product in info_sym_2_bit is 0, so the first bit after this
    // is 0.
    state->re = 0;
    state->im = 0;
}

int info_sym_2_bit(float_complex *state, float re, float im)
{
    // The sign of the dot product tells whether the symbol has turned by more than 90 degrees
    // since the last one. From (1, 0) to (-0.9, 0.1) it is -0.9, a 1; from (1, 0) to (0.8, 0.3) it
    // is 0.8, a 0.
    const float turn = re * state->re + im * state->im;
    state->re = re;
    state->im = im;
    return turn < 0 ? 1 : 0;
}

void rx_info(phase2_obj_t *p2, const float_complex *symbols, int *report, int kind)
{
    // Only the first symbol is used, one bit per call; info_rx keeps it as the reference for the
    // next.
    const int bit = info_sym_2_bit(&p2->info_rx.previous, symbols[0].re, symbols[0].im);
    *report = info_bit_processor(&p2->info, static_cast<uint32_t>(bit), kind);
}

int AB_detect(phase2_obj_t *p2, float sample)
{
    const int t = tone_rx(p2, sample);
    // Tone samples are counted, a busy report holds the count, and any other report clears it.
    // run_count also serves as a plain sample counter in other states, so what it holds on entry
    // shifts the moment of the answer.
    if (t == P2_TONE_PRESENT)
        ++p2->run_count;
    else if (t != P2_TONE_BUSY)
        p2->run_count = 0;
    return p2->run_count > kSteadyTone ? 1 : 0;
}

} // extern "C"
