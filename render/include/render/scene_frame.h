#pragma once
// Reads the engine world into a FrameDesc: the main camera, the first directional light, every
// drawn renderer, 3D text and particle, and the screen UI of every canvas; where a level's "Track" is
// drawn, also the world around it (sea, islands, clouds, kerbs, start and finish lines). Only reads the world.
#include <string_view>

#include "engine/world.h"
#include "render/frame.h"

namespace render {

// Outline pixels for a material "_Outline" value: 12 (outline shown) gives 2 pixels.
inline constexpr float kOutlinePixelsPerUnit = 2.0f / 12.0f;

// The pose an animator state name stands for ("Run", "waitIdle", "Die", ...; Idle when unknown).
FigureState FigureStateFromName(std::string_view state);

// width and height are the target's pixels; screen UI laid out for the engine's screen size is
// scaled to them.
FrameDesc BuildFrameDesc(engine::World& world, int width, int height);

}  // namespace render
