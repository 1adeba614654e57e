// The V.34 adapter's key texts through the pump's own parameter layer: each
// leaves its platform's overrides in the pump's record.
#include "controller/stream/strm_v34_adapter.h"
#include "stream_fixture.h"
#include "v34pump/params/v34_params.h"

namespace
{

// Sends each key text through STRM_V34_SetRuntimeParameters and reads the resulting numbers back
// from the record that GetV34ParamPtr answers. All texts go through one loop without a reset
// between them, so a text must also undo what the one before it changed.
class V34Texts : public StreamFixture
{
};

TEST_F(V34Texts, EachTextLeavesItsPlatformsOverrides)
{
    struct Case {
        StrmV34RuntimeText text;
        int32_t config, nearLength, farLength, nearDelta, k1Mmx;
        float farDecay, farMultiplier;
    } cases[] = {
        {STRM_V34_TEXT_LUCENT, 1, 100, 45, 0, 0, 0.99995f, 0.35f},
        {STRM_V34_TEXT_CAPABILITY, 2, 100, 80, 0, 0, 0.9998f, 1.5f},
        {STRM_V34_TEXT_CODEC_4, 3, 68, 80, 14, 0, 0.9998f, 0.6f},
        {STRM_V34_TEXT_CODEC_9, 9, 80, 80, 15, 2785, 0.99972f, 1.5f},
        {STRM_V34_TEXT_EMPTY, 0, 68, 80, 0, 0, 0.9998f, 1.5f},
    };
    for (const Case &c : cases) {
        in_kernel([&] { STRM_V34_SetRuntimeParameters(c.text); });
        const v34params_obj_t *p = GetV34ParamPtr();
        EXPECT_EQ(c.config, p->CONFIG) << c.text;
        EXPECT_EQ(c.nearLength, p->V34_NEAR_ECHO_LENGTH) << c.text;
        EXPECT_EQ(c.farLength, p->ec_FAR_ECHO_C_LENGTH) << c.text;
        EXPECT_EQ(c.nearDelta, p->ec_NEAR_ECHO_C_DELTA) << c.text;
        EXPECT_EQ(c.k1Mmx, p->ec_ECHO_PRE_FILTER_K1_MMX) << c.text;
        EXPECT_EQ(c.farDecay, p->ec_FAR_EC_DECAY_FACTOR) << c.text;
        EXPECT_EQ(c.farMultiplier, p->ec_FAR_ECHO_FACTOR_MULTIPLIER) << c.text;
        EXPECT_EQ(0, p->MMX_DEMOD_ENABLE) << c.text;
    }
}

} // namespace
