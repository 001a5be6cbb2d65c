#pragma once
// Everything of the engine core in one include.
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/random.h"
#include "engine/reflect.h"
#include "engine/routine.h"
#include "engine/world.h"
