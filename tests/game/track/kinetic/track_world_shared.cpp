// The track tests' shared world, built into this binary too.
#include "game/track/track_world.cpp"
