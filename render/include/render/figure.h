#pragma once
// Where things held or worn by a figure go, so a sword or shield can follow the posed body.

#include "render/frame.h"

namespace render {

enum class FigureSocket : int { RightHand, LeftHand, Head };

// Transform from the socket to figure space (1 unit tall, feet at the origin, facing +z). A hand socket's +y
// runs along the forearm away from the elbow, so an object modelled pointing up sticks out of the fist.
Mat4 FigureSocketTransform(const FigurePose& pose, FigureSocket socket);

}  // namespace render
