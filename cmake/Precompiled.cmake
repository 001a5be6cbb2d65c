# Standard and third-party headers almost every source includes, compiled once per target instead of
# once per source file: the sanitizer build spends most of its time parsing these.
option(STACKMEN_PCH "Precompile the common standard and library headers" ON)
set(STACKMEN_PCH_HEADERS
  <algorithm> <array> <cmath> <cstdint> <filesystem> <fstream> <functional> <map> <memory> <optional>
  <string> <string_view> <unordered_map> <utility> <vector>
  <glm/glm.hpp> <glm/gtc/quaternion.hpp> <nlohmann/json.hpp>)

# Gives TARGET the common precompiled headers, plus EXTRA ones.
function(stackmen_precompile target)
  if(STACKMEN_PCH)
    target_precompile_headers(${target} PRIVATE ${STACKMEN_PCH_HEADERS} ${ARGN})
  endif()
endfunction()
