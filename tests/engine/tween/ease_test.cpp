/*
 * Holds the easing curves to a table of reference samples, to exact end points and to their text
 * names. The value test and the name test both walk kCases, so a new row is covered by both at
 * once. The clamping test stands apart and uses two curves whose formulas stray far outside the
 * unit range.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ease.h"

namespace {

using engine::Ease;

struct EaseCase {
  Ease ease;
  const char* name;
  // The samples leave out t = 0 and t = 1, because those are compared exactly and are the same for
  // every row.
  float at[3];  // t = 0.25, 0.5, 0.75, from the textbook formulas evaluated in double
};

// The samples can be worked by hand: InQuad at 0.25 is 0.25 * 0.25 = 0.0625, and OutQuad there is
// 1 - 0.75 * 0.75 = 0.4375. Back and Elastic rows go below 0 or above 1 on purpose, so results
// must not be clamped to the unit range, only progress.
const std::vector<EaseCase> kCases = {
    {Ease::Linear, "Linear", {0.25f, 0.5f, 0.75f}},
    {Ease::InSine, "InSine", {0.0761204675f, 0.292893219f, 0.617316568f}},
    {Ease::OutSine, "OutSine", {0.382683432f, 0.707106781f, 0.923879533f}},
    {Ease::InOutSine, "InOutSine", {0.146446609f, 0.5f, 0.853553391f}},
    {Ease::InQuad, "InQuad", {0.0625f, 0.25f, 0.5625f}},
    {Ease::OutQuad, "OutQuad", {0.4375f, 0.75f, 0.9375f}},
    {Ease::InOutQuad, "InOutQuad", {0.125f, 0.5f, 0.875f}},
    {Ease::InCubic, "InCubic", {0.015625f, 0.125f, 0.421875f}},
    {Ease::OutCubic, "OutCubic", {0.578125f, 0.875f, 0.984375f}},
    {Ease::InOutCubic, "InOutCubic", {0.0625f, 0.5f, 0.9375f}},
    {Ease::InQuart, "InQuart", {0.00390625f, 0.0625f, 0.31640625f}},
    {Ease::OutQuart, "OutQuart", {0.68359375f, 0.9375f, 0.99609375f}},
    {Ease::InOutQuart, "InOutQuart", {0.03125f, 0.5f, 0.96875f}},
    {Ease::InQuint, "InQuint", {0.0009765625f, 0.03125f, 0.237304688f}},
    {Ease::OutQuint, "OutQuint", {0.762695312f, 0.96875f, 0.999023438f}},
    {Ease::InOutQuint, "InOutQuint", {0.015625f, 0.5f, 0.984375f}},
    {Ease::InExpo, "InExpo", {0.00552427173f, 0.03125f, 0.176776695f}},
    {Ease::OutExpo, "OutExpo", {0.823223305f, 0.96875f, 0.994475728f}},
    {Ease::InOutExpo, "InOutExpo", {0.015625f, 0.5f, 0.984375f}},
    {Ease::InCirc, "InCirc", {0.0317541634f, 0.133974596f, 0.338562172f}},
    {Ease::OutCirc, "OutCirc", {0.661437828f, 0.866025404f, 0.968245837f}},
    {Ease::InOutCirc, "InOutCirc", {0.0669872981f, 0.5f, 0.933012702f}},
    {Ease::InBack, "InBack", {-0.0641365625f, -0.0876975f, 0.182590312f}},
    {Ease::OutBack, "OutBack", {0.817409688f, 1.0876975f, 1.06413656f}},
    {Ease::InOutBack, "InOutBack", {-0.0996818437f, 0.5f, 1.09968184f}},
    {Ease::InElastic, "InElastic", {-0.00552427173f, -0.015625f, 0.0883883476f}},
    {Ease::OutElastic, "OutElastic", {0.911611652f, 1.015625f, 1.00552427f}},
    {Ease::InOutElastic, "InOutElastic", {0.0119694444f, 0.5f, 0.988030556f}},
    {Ease::InBounce, "InBounce", {0.02734375f, 0.234375f, 0.52734375f}},
    {Ease::OutBounce, "OutBounce", {0.47265625f, 0.765625f, 0.97265625f}},
    {Ease::InOutBounce, "InOutBounce", {0.1171875f, 0.5f, 0.8828125f}},
};

TEST(Ease, MatchesTextbookValuesAndHitsEndPointsExactly) {
  for (const EaseCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Exact on purpose: the plain InExpo formula 2^(10t - 10) gives about 0.001 at t = 0, so a
    // tween would begin with a small jump.
    EXPECT_EQ(engine::EaseValue(c.ease, 0.0f), 0.0f);
    EXPECT_NEAR(engine::EaseValue(c.ease, 0.25f), c.at[0], 1e-6f);
    EXPECT_NEAR(engine::EaseValue(c.ease, 0.5f), c.at[1], 1e-6f);
    EXPECT_NEAR(engine::EaseValue(c.ease, 0.75f), c.at[2], 1e-6f);
    EXPECT_EQ(engine::EaseValue(c.ease, 1.0f), 1.0f);
  }
}

TEST(Ease, ClampsProgressOutsideTheUnitRange) {
  // Unclamped, the OutBack cubic would give about -4.3 at t = -0.5.
  EXPECT_EQ(engine::EaseValue(Ease::OutBack, -0.5f), 0.0f);
  EXPECT_EQ(engine::EaseValue(Ease::InElastic, 1.5f), 1.0f);
}

TEST(Ease, NamesRoundTripAndUnknownNamesAreRefused) {
  for (const EaseCase& c : kCases) {
    // Wrapping the expected name in std::string makes this compare characters, not pointers.
    EXPECT_EQ(engine::EaseName(c.ease), std::string(c.name));
    Ease parsed = Ease::Linear;
    ASSERT_TRUE(engine::ParseEase(c.name, parsed)) << c.name;
    EXPECT_EQ(parsed, c.ease);
  }
  // Seeded with a value that a refused parse must leave alone. The name differs from OutQuad only
  // in letter case, so matching is case-sensitive.
  Ease e = Ease::InCubic;
  EXPECT_FALSE(engine::ParseEase("outquad", e));
  EXPECT_EQ(e, Ease::InCubic);
}

}  // namespace
