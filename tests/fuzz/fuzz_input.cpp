// The simulator's input script on hostile text: parsed, then replayed into the input system.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input.h"
#include "engine/world.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  std::vector<engine::ScriptedInputEvent> events;
  std::string error;
  if (!engine::ParseInputScript(text, "script.jsonl", events, &error)) {
    if (error.rfind("script.jsonl:", 0) != 0) fuzz::Fault("error does not name the file and line", error);
    fuzz::RequireOneLine(error);
    return 0;
  }
  for (const engine::ScriptedInputEvent& e : events) {
    // What a script may hold: times and places a game can use (1e39 became infinity and lost the track).
    if (!(e.t >= 0.0 && e.t <= engine::kMaxScriptSeconds)) fuzz::Fault("a time out of bounds was accepted", text);
    if (!(std::fabs(e.event.position.x) <= engine::kMaxScriptCoordinate) ||
        !(std::fabs(e.event.position.y) <= engine::kMaxScriptCoordinate))
      fuzz::Fault("a position out of bounds was accepted", text);
  }
  engine::World world;
  world.log().ClearSinks();
  auto source = std::make_shared<engine::ScriptedInputSource>(std::move(events));
  world.system<engine::InputSystem>().AddSource(source);
  // Script times are finite and ordered, so a bounded run reaches the end of any short script.
  for (int frame = 0; frame < 64 && !source->finished(); ++frame) {
    world.Frame(0.25f);
    for (int i = 0; i < engine::Input::touchCount(); ++i) engine::Input::GetTouch(i);
  }
  return 0;
}
