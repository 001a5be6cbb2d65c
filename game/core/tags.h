#pragma once
// The tags the game's scene objects may carry. The engine knows only its own tags; the data checker and the
// loader get this list from the game so that a misspelt tag in level data is caught.
#include <string>
#include <vector>

namespace game {

const std::vector<std::string>& GameTags();

}  // namespace game
