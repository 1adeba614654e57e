// The phase-2 layer's tables, written by the pump's table generator
// (tools/mktables.cpp phase2): the 512-point Blackman window of the
// line-probing analysis.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_PHASE2_V34_PHASE2_TABLES_H
#define MEROVIA_MODEM_CORE_V34PUMP_PHASE2_V34_PHASE2_TABLES_H

extern "C" {
extern const float p2_blackman_window[512];
}

#endif
