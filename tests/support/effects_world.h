#pragma once
// A bare world with the engine's drawing components and a phone-sized screen, for the visual effects.
#include <gtest/gtest.h>

#include "engine/facilities.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace testing_support {

class EffectsWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::RegisterSystemsComponents(world.registry());
    engine::Screen::SetSize(1080, 1920);
    world.random().Seed(77);
  }
  void Frames(int n) { world.RunFrames(n, 1.0f / 60.0f); }
  engine::World world;
};

}  // namespace testing_support
