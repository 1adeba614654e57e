// The back-thunk fixture: S-registers 210 to 212 and any other by number,
// and the stored connection type.  Parameter texts are read by the V.34
// pump's own readers.
#include "back_thunk_fixture.h"

void WithBackThunk::SetUp()
{
    fake_targets::reset();
    ASSERT_NE(nullptr, SetBackwardThunk(CreateSADPTSXFObject()));
    auto sreg = [this](uint32_t n) {
        return [this, n](const std::vector<uint64_t> &) -> uint64_t { return sregs[n]; };
    };
    fake_targets::answers[128] = sreg(210);
    fake_targets::answers[129] = sreg(211);
    fake_targets::answers[130] = sreg(212);
    fake_targets::answers[131] = [this](const std::vector<uint64_t> &a) -> uint64_t {
        return sregs[static_cast<uint32_t>(a[0])];
    };
    fake_targets::answers[146] = [this](const std::vector<uint64_t> &) -> uint64_t {
        return static_cast<uint64_t>(connectionType);
    };
}

void WithBackThunk::TearDown()
{
    SetBackwardThunk(nullptr);
    DeleteSADPTSXFObject();
}
