#include "castora_playback/convert.h"

#include <cmath>
#include <gmock/gmock.h>

namespace castora_playback {
namespace {

using testing::ElementsAre;

TEST(Converter, RoundsToNearestAndClips) {
    const Converter converter;
    const std::array samples{0.6 / 32768, -0.6 / 32768, 0.4 / 32768, 1.0, -1.0, 1e300, -HUGE_VAL};
    EXPECT_THAT(converter.f64_to_s16(samples), ElementsAre(1, -1, 0, 32767, -32768, 32767, -32768));

    const std::array wide{1.0, -0.5};
    EXPECT_THAT(converter.f64_to_s32(wide), ElementsAre(INT32_MAX, INT32_MIN / 2));
    EXPECT_THAT(converter.f64_to_s24(wide), ElementsAre(0x7fffff, -0x400000));
    EXPECT_THAT(converter.f64_to_s24_3(wide), ElementsAre(ElementsAre(0xff, 0xff, 0x7f), ElementsAre(0, 0, 0xc0)));
}

} // namespace
} // namespace castora_playback
