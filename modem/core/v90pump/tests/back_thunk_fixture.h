// A back-thunk over the recording fakes, handed to the V.90 parts as
// pBackwardThunk, with S-registers and the stored line connection type
// behind it (parameter texts go to the V.34 pump's own readers).
#ifndef MEROVIA_MODEM_CORE_V90PUMP_TESTS_BACK_THUNK_FIXTURE_H
#define MEROVIA_MODEM_CORE_V90PUMP_TESTS_BACK_THUNK_FIXTURE_H

#include "fake_targets.h"

#include <gtest/gtest.h>

#include <map>

class WithBackThunk : public testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // The S-registers the parts read (0 unless set).
    std::map<uint32_t, uint32_t> sregs;
    int connectionType = 0;
};

#endif
