// The data loader on hostile files: a scene, a prefab it may instantiate and a material, all from
// one input split at lines "---". Each is built into a world, checked by the checker, and run a frame.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data.h"
#include "engine/facilities.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "fuzz_common.h"

namespace {

// One field of every kind the loader converts, so field values reach every conversion.
class FuzzProbe : public engine::Component {
 public:
  ENGINE_COMPONENT(FuzzProbe)
  static void Describe(engine::TypeBuilder<FuzzProbe>& t) {
    t.Field("b", &FuzzProbe::b);
    // The declared range lets the input also supply integers outside it.
    t.Field("i", &FuzzProbe::i).Range(-1000, 1000);
    t.Field("f", &FuzzProbe::f);
    t.Field("d", &FuzzProbe::d);
    t.Field("s", &FuzzProbe::s);
    t.Field("v2", &FuzzProbe::v2);
    t.Field("v3", &FuzzProbe::v3);
    t.Field("v4", &FuzzProbe::v4);
    t.Field("q", &FuzzProbe::q);
    t.Field("c", &FuzzProbe::c);
    t.Field("obj", &FuzzProbe::obj);
    t.Field("probe", &FuzzProbe::probe);
    t.Field("list", &FuzzProbe::list);
    t.Field("ints", &FuzzProbe::ints);
    t.Field("asset", &FuzzProbe::asset);
  }
  bool b = false;
  int32_t i = 0;
  float f = 0.0f;
  double d = 0.0;
  std::string s;
  engine::Vec2 v2{0.0f};
  engine::Vec3 v3{0.0f};
  engine::Vec4 v4{0.0f};
  engine::Quat q{1.0f, 0.0f, 0.0f, 0.0f};
  engine::Color c;
  engine::Handle<engine::GameObject> obj;
  // Refers to a component, where obj refers to an object, so both kinds of reference are read from
  // the input.
  engine::Handle<FuzzProbe> probe;
  std::vector<engine::Handle<engine::GameObject>> list;
  std::vector<int32_t> ints;
  engine::AssetRef asset;
};

// Turns a log line that breaks the one-line rule into a crash the fuzzer can see, for instance
// when text from the input is quoted unescaped.
class LineCheck final : public engine::LogSink {
 public:
  void Write(std::string_view line) override { fuzz::RequireOneLine(line); }
};

// The directory is made once per process, on first use, and shared by all inputs, each of which
// overwrites the same three files.
const std::filesystem::path& Root() {
  static const std::filesystem::path root = [] {
    // mkdtemp replaces the trailing X characters in place, so the path must sit in a writable
    // string.
    std::string pattern = (std::filesystem::temp_directory_path() / "stackmen-fuzz-data-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return root;
}

// Truncates, so nothing of a longer earlier input remains, and writes in binary, so the loader
// sees the bytes unchanged.
void WriteFile(const std::string& rel, std::string_view text) {
  const std::filesystem::path file = Root() / rel;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Always returns three parts. It cuts at the first two separators only, so a third one stays in
// the last part, and missing parts are empty: "a\n---\nb" gives "a", "b" and "". The parts are
// views into the input and are valid only as long as it is.
std::vector<std::string_view> Split(std::string_view text) {
  std::vector<std::string_view> parts;
  constexpr std::string_view kSep = "\n---\n";
  while (parts.size() < 2) {
    const size_t at = text.find(kSep);
    if (at == std::string_view::npos) break;
    parts.push_back(text.substr(0, at));
    text.remove_prefix(at + kSep.size());
  }
  parts.push_back(text);
  while (parts.size() < 3) parts.emplace_back();
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  const std::vector<std::string_view> parts = Split(input);
  WriteFile("scenes/Fuzz.json", parts[0]);
  WriteFile("prefabs/P.json", parts[1]);
  WriteFile("materials/M.json", parts[2]);

  auto world = std::make_unique<engine::World>();
  // Removes the existing sinks first, so that log lines go only to the checking one.
  world->log().ClearSinks();
  auto check = std::make_shared<LineCheck>();
  world->log().AddSink(check);
  world->log().AddWarningSink(check);
  // The registry is filled before the check and the build, since both look up component types in
  // it.
  engine::Registry& registry = world->registry();
  engine::RegisterCoreComponents(registry);
  engine::RegisterPhysicsComponents(registry);
  engine::RegisterSystemsComponents(registry);
  registry.Register<FuzzProbe>();
  engine::Resources& resources = engine::Resources::Of(*world);
  resources.SetRoot(Root());
  resources.SetOptions(engine::CheckOptions{{"StackMan"}, true});

  // Faults are not a reason to stop: only their form is checked, and the same data is then built
  // anyway, so the loader has to cope with it too.
  for (const engine::DataFault& f : engine::CheckData(resources.root(), registry, resources.kinds(), {}, resources.options()))
    fuzz::RequireOneLine(f.Line());

  // Must be set before LoadSceneNow, which relies on it to build the scene.
  world->SetSceneLoader([](engine::World& w, const std::string& name) { engine::Resources::Of(w).BuildScene(name); });
  world->LoadSceneNow("Fuzz");
  // A refused prefab comes back as null, and then nothing is instantiated.
  if (engine::GameObject* prototype = resources.Load("prefabs/P")) world->Instantiate(*prototype);
  resources.Load("prefabs/P");  // cached, or refused once
  world->RunFrames(2, 1.0f / 60.0f);
  world->LoadSceneNow("Fuzz");  // a reload over the first build
  world->Frame(1.0f / 60.0f);
  // Any input that gets this far is fine, even one full of faults; failures show up only as
  // crashes.
  return 0;
}
