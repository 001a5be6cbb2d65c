// An asset field compares its path on every use to notice a change made in place.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/animator.h"
#include "engine/asset.h"

namespace {

// Every length around the word size, a difference at every place: the inline compare agrees with
// the string's own.
TEST(AssetPath, SameOnlyWhereEveryByteIs) {
  for (size_t n = 0; n <= 40; ++n) {
    const std::string a(n, 'p');
    EXPECT_TRUE(engine::detail::SameText(a, std::string(n, 'p'))) << n;
    EXPECT_FALSE(engine::detail::SameText(a, std::string(n + 1, 'p'))) << n;
    for (size_t at = 0; at < n; ++at) {
      std::string b = a;
      b[at] = 'q';
      EXPECT_FALSE(engine::detail::SameText(a, b)) << n << " at " << at;
    }
  }
}

// A path rewritten in place to another of the same length resolves to the other object.
TEST(AssetPath, PathChangedInPlaceResolvesAgain) {
  auto first = std::make_shared<engine::AnimatorController>();
  std::shared_ptr<engine::AnimatorController> second;
  engine::Asset<engine::AnimatorController> a(first);
  engine::Asset<engine::AnimatorController> b;
  do {  // run-time keys count up: take one as long as the first's
    second = std::make_shared<engine::AnimatorController>();
    b = engine::Asset<engine::AnimatorController>(second);
  } while (b.path.size() != a.path.size());
  ASSERT_EQ(a.get(), first);
  a.path = b.path;
  EXPECT_EQ(a.get(), second);
  a.path.back() = '#';
  EXPECT_EQ(a.get(), nullptr);
}

}  // namespace
