// A scripted V.34 pump for the V.34 adapter's tests: it stands in for the
// pump's services, records what the adapter asked of it and answers each
// block with the status words and measurements set here.
#pragma once

#include <string>
#include <vector>

#include "v34pump/v34_pump.h"

struct FakeV34Pump {
    bool present = true; // the pump has its object
    // Answers.
    V34StatusWords status{};
    float freq[V34_FREQ_VALUES] = {};
    float snr[V34_SNR_VALUES] = {};
    uint32_t nextBlock = 0; // 0 keeps the block length
    uint32_t bitsOut = 0, bitsWanted = 0;
    int32_t enable56k = 0;
    std::vector<float> points; // x, y, ...
    V34Statistics statistics{};
    // What the adapter asked.
    std::vector<std::string> calls; // init, phase3, retrain, lowcpu, rates in order
    std::vector<std::string> runtimeTexts;
    uint32_t defaults = 0, defaultMode = 99, enable336 = 99;
    uint32_t inits = 0, initMode = 99, k56Option = 99, booster = 99;
    uint32_t diagnostics[V34_DIAGNOSTICS_WORDS] = {};
    uint32_t blocks = 0, probingReads = 0;
    uint32_t autoReneg = 99, computationMode = 99;
    float rxBaudOffset = -1, txBaudOffset = -1;
    const uint32_t *phase3From = nullptr;
    uint32_t retrains = 0, hangups = 0, ratesDown = 0, lowCpu = 0;
    uint32_t minRate = 0, maxRate = 0;
    uint32_t detectorsMade = 0, detectorsDeleted = 0, detectorRate = 0, detectorMs = 0;
    float detectorThreshold = 0;
};
extern FakeV34Pump g_fakeV34;
