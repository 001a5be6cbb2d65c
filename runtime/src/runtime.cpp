/*
 * Builds a running game from its options, advances it frame by frame and answers questions about
 * its state. Boot checks the options and the data folder, takes the save lock, then wires world,
 * services and store together before it loads the first scene. Frame then ticks the services and
 * the world in a fixed order. The trace pointer in Impl is shared by the log, service, save,
 * sound, haptic and scene hooks, which read it at each event. Boot must succeed before calls that
 * use the world, services or store.
 */
#include "runtime/runtime.h"

#include <cstdio>
#include <iterator>

#include <unistd.h>

#include <system_error>

#include "runtime/recording.h"
#include "runtime/trace.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/data.h"
#include "engine/facilities.h"
#include "engine/haptics.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/prefs.h"
#include "engine/resources.h"
#include "engine/store.h"
#include "engine/text.h"
#include "game/core/game_manager.h"
#include "game/core/save_manager.h"
#include "game/core/scene_management.h"
#include "game/core/tags.h"
#include "game/runner/player_movement.h"
#include "game/runner/stacking_manager.h"
#include "game/register.h"
#include "services/ads.h"
#include "services/recorder.h"
#include "services/services.h"

#ifndef STACKMEN_SOURCE_DATA_DIR
#define STACKMEN_SOURCE_DATA_DIR "data"
#endif

namespace app {

namespace {
// Engine log lines become trace lines.
class TraceLogSink final : public engine::LogSink {
 public:
  // Refers to the pointer held in Impl, not to a Trace, so a trace attached, swapped or removed
  // later takes effect at once.
  explicit TraceLogSink(Trace*& trace) : trace_(trace) {}
  void Write(std::string_view line) override {
    if (trace_) trace_->Write("log", {{"text", std::string(line)}});
  }

 private:
  Trace*& trace_;
};

// What the services would have received becomes trace lines.
class TraceRecorder final : public services::Recorder {
 public:
  explicit TraceRecorder(Trace*& trace) : trace_(trace) {}
  void Record(const services::ServiceEvent& event) override {
    if (!trace_) return;
    nlohmann::ordered_json fields;
    fields["call"] = event.call;
    for (auto it = event.args.begin(); it != event.args.end(); ++it) fields[it.key()] = it.value();
    trace_->Write(event.kind, fields);
  }

 private:
  Trace*& trace_;
};
}  // namespace

std::filesystem::path DefaultDataDir() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // Installed or built trees: <root>/build/<dir>/stackmen -> <root>/data.
    for (std::filesystem::path p = exe.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
      // The nearest ancestor with data/scenes wins. For /src/build/rel/stackmen it tries
      // /src/build/rel, /src/build, then /src. The file system root itself is not tried.
      if (std::filesystem::exists(p / "data" / "scenes", ec)) return p / "data";
    }
  }
  return STACKMEN_SOURCE_DATA_DIR;
}

void RegisterAllComponents(engine::Registry& registry) { game::RegisterEngineAndGameComponents(registry); }

engine::DataRequirements GameDataRequirements() {
  // Boot uses just the file list; LevelFault looks for the same two components in the loaded
  // level.
  engine::DataRequirements required;
  required.files = {"scenes/Game.json"};
  required.components = {{"LevelData/", {"StackingManager", "PlayerMovement"}}};
  return required;
}

struct GameRuntime::Impl {
  Trace* trace = nullptr;
  std::shared_ptr<TraceLogSink> logSink;
  std::unique_ptr<TraceRecorder> recorder;
  int hapticObserver = -1;
  uint64_t sceneLoads = 0;
  std::unique_ptr<ScriptedAdPresenter> scriptedAds;
  std::unique_ptr<engine::SaveLock> saveLock;  // outlives the store: the lock goes after the last write
};

GameRuntime::GameRuntime() : impl_(std::make_unique<Impl>()) {}

GameRuntime::~GameRuntime() {
  // SetPresenter was given a raw pointer; clearing it first keeps the teardown below from
  // presenting ads through it.
  if (impl_->scriptedAds && services_) services_->SetPresenter(nullptr);
  // Game objects go first: their OnDestroy may still call services or the store.
  world_.reset();  // its prefs, bound to the store, end with it
  // The binding belongs to the class rather than to the world, so without this it would go on
  // pointing at a freed store.
  game::SaveManager::BindStore(nullptr);
  store_.reset();
  services_.reset();
}

// May run before or after Boot, but the first scene's line is written only if the trace is
// attached before it.
void GameRuntime::AttachTrace(Trace* trace) { impl_->trace = trace; }

void GameRuntime::AddInputSource(std::shared_ptr<engine::InputSource> source) {
  world_->system<engine::InputSystem>().AddSource(std::move(source));
}

void GameRuntime::PlayScript(std::shared_ptr<engine::InputSource> script, const ScriptExtras& extras) {
  if (script) AddInputSource(std::move(script));
  if (extras.ads.empty()) return;
  impl_->scriptedAds = std::make_unique<ScriptedAdPresenter>(extras.ads);
  services_->SetPresenter(impl_->scriptedAds.get());
}

bool GameRuntime::Boot(const GameOptions& options, std::string* error) {
  // Both texts are parsed before anything is created, so a bad option leaves no lock or world
  // behind.
  std::optional<bool> ready = services::ParseAdReadiness(options.ads);
  std::optional<services::TavrinRewardedAdResult> rewarded = services::ParseRewardedResult(options.rewarded);
  if (!ready) {
    if (error) *error = "--ads must be ready or not-ready, not \"" + engine::EscapeControls(options.ads) + "\"";
    return false;
  }
  if (!rewarded) {
    if (error) *error = "--rewarded must be finished, skipped or failed, not \"" + engine::EscapeControls(options.rewarded) + "\"";
    return false;
  }
  const std::filesystem::path dataDir = options.dataDir.empty() ? DefaultDataDir() : options.dataDir;
  if (!std::filesystem::is_directory(dataDir)) {
    if (error) *error = engine::EscapeControls(dataDir.string()) + ": data folder not found";
    return false;
  }
  {
    std::vector<std::string> files = GameDataRequirements().files;
    files.push_back("scenes/" + options.startScene + ".json");
    for (const std::string& file : files) {
      std::error_code ec;
      if (!std::filesystem::is_regular_file(dataDir / file, ec)) {
        if (error) *error = engine::EscapeControls((dataDir / file).string()) + ": missing, the game cannot start";
        return false;
      }
    }
  }

  // Two games on one folder would each save over the other's progress.
  impl_->saveLock = std::make_unique<engine::SaveLock>(options.saveDir);
  // Only this outcome stops the boot; any other lets the game go on.
  if (impl_->saveLock->outcome() == engine::SaveLock::Outcome::kInUse) {
    if (error) *error = "save folder " + engine::EscapeControls(impl_->saveLock->directory().string()) +
                        " is in use by another game";
    impl_->saveLock.reset();
    return false;
  }

  world_ = std::make_unique<engine::World>();
  engine::World& w = *world_;
  // The game's diagnostic lines go to the trace; faults (bad files, failed saves) also to stderr.
  w.log().ClearSinks();
  w.log().AddWarningSink(std::make_shared<engine::StderrSink>());
  impl_->logSink = std::make_shared<TraceLogSink>(impl_->trace);
  w.log().AddSink(impl_->logSink);
  // Seeded before the scene loads, so random draws made while it is built depend on the seed too.
  w.random().Seed(options.seed);

  services_ = std::make_unique<services::Services>();
  services::AdPolicy policy;
  policy.interstitialReady = *ready;
  policy.rewardedAvailable = *ready;
  policy.rewardedResult = *rewarded;
  services_->SetPolicy(policy);
  services_->SetLog([](std::string_view line) { engine::Warn(line); });
  impl_->recorder = std::make_unique<TraceRecorder>(impl_->trace);
  services_->SetRecorder(impl_->recorder.get());
  if (!options.remoteFile.empty()) services_->remoteConfig().LoadFile(options.remoteFile);

  engine::StoreOptions storeOptions;
  storeOptions.directory = options.saveDir;
  storeOptions.reporter = [](std::string_view line) { engine::Warn(line); };
  store_ = std::make_unique<engine::Store>(storeOptions);
  w.system<engine::PrefsSystem>().Bind(store_.get());
  game::SaveManager::BindStore(store_.get());
  // Another name for Impl's pointer, not a new variable: the lambdas below capture it by reference
  // and can still use it after Boot returns, as long as Impl lives.
  Trace*& trace = impl_->trace;
  game::SaveManager::SetSaveObserver([&trace](const engine::Record& record, bool ok) {
    if (!trace) return;
    nlohmann::ordered_json fields;
    for (const auto& entry : record) {
      const std::string& key = entry.first;  // clang 14 cannot capture structured bindings
      std::visit([&](const auto& v) { fields["record"][key] = v; }, entry.second);
    }
    fields["ok"] = ok;
    trace->Write("save", fields);
  });
  // Written through the prefs bound above, so it must follow the binding, and it comes before the
  // scene load so the first scene can see the chosen level.
  if (options.level) engine::PlayerPrefs::SetInt("SceneSaved", *options.level);

  engine::Screen::SetSize(options.screenWidth, options.screenHeight);
  impl_->hapticObserver = w.system<engine::HapticsSystem>().AddObserver([&trace](engine::HapticType kind) {
    if (trace) trace->Write("haptic", {{"kind", std::string(engine::HapticTypeName(kind))}});
  });
  // Clips are the data's sounds/ files; the trace sees every sound the game starts, device or not.
  w.system<engine::AudioSystem>().SetLibrary(dataDir / "sounds");
  w.system<engine::AudioSystem>().AddObserver([&trace](const engine::SoundEvent& e) {
    if (!trace) return;
    // Stops are left out, so the trace shows what began, not how long it lasted.
    if (e.kind == engine::SoundEventKind::Effect || e.kind == engine::SoundEventKind::MusicStart)
      trace->Write("sound", {{"name", e.name}});
  });

  RegisterAllComponents(w.registry());
  engine::Resources& resources = engine::Resources::Of(w);
  resources.SetRoot(dataDir);
  std::vector<std::string> tags = engine::EngineTags();
  for (const std::string& t : game::GameTags()) tags.push_back(t);
  resources.SetOptions(engine::CheckOptions{tags, true});
  // Runs for each scene load, the first included. The count goes up with or without a trace.
  w.SetSceneLoader([&trace, impl = impl_.get()](engine::World& world, const std::string& name) {
    engine::Resources::Of(world).BuildScene(name);
    ++impl->sceneLoads;
    if (!trace) return;
    nlohmann::ordered_json fields{{"name", name}};
    if (auto* sm = world.FindObjectOfType<game::SceneManagement>())
      if (sm->templateNumber > 0) fields["template"] = sm->templateNumber;
    trace->Write("scene", fields);
  });
  // Comes last, because building the scene may already log, play sounds, save or call services.
  w.LoadSceneNow(options.startScene);
  return true;
}

void GameRuntime::Frame(float dt) {
  // Lines written during this frame carry the time from before world_->Frame advances it.
  if (impl_->trace) impl_->trace->SetClock(world_->time().frameCount, world_->time().timeAsDouble);
  // A recorded ad closed between the frames it was recorded between.
  if (impl_->scriptedAds) impl_->scriptedAds->Poll(world_->time().unscaledTimeAsDouble);
  services_->Tick(dt);
  world_->Frame(dt);
  // The margin absorbs rounding: ten steps of 0.1 add up to 0.9999999999999999, which still counts
  // as 1.0.
  if (impl_->trace && stateEvery_ > 0.0 && world_->time().timeAsDouble + 1e-9 >= nextState_) {
    // Advances by the interval, not from the current time, so the spacing does not drift. At most
    // one line is written per frame: after a long frame the missed ones follow in the next frames.
    nextState_ += stateEvery_;
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(SceneDigest()));
    // The world has moved on since the first SetClock, and the digest describes it as it is now.
    impl_->trace->SetClock(world_->time().frameCount, world_->time().timeAsDouble);
    impl_->trace->Write("state", {{"objects", world_->objectCount()}, {"digest", digest}});
  }
}

namespace {
struct Fnv {
  uint64_t h = 1469598103934665603ull;
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    // XOR then multiply for each byte makes the result depend on byte order; the unsigned product
    // wraps at 64 bits by definition. Changing either constant changes the digests, so traces from
    // before and after could no longer be compared.
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  void Floats(const float* f, size_t n) { Bytes(f, n * sizeof(float)); }
};

void DigestTree(const engine::Transform& t, Fnv& fnv) {
  const engine::GameObject& g = t.gameObject();
  fnv.Bytes(g.name().data(), g.name().size());
  const unsigned char active = g.activeSelf() ? 1 : 0;
  fnv.Bytes(&active, 1);
  const engine::Vec3 p = t.localPosition();
  const engine::Quat q = t.localRotation();
  const engine::Vec3 s = t.localScale();
  // Hashed as raw bits, so even a last-digit change counts, and 0.0 differs from -0.0. Copying
  // into a plain array keeps any struct padding out of the hash.
  const float values[] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w, s.x, s.y, s.z};
  fnv.Floats(values, std::size(values));
  // Children follow in list order, so reordering siblings can change the digest even when nothing
  // moved.
  for (const engine::Transform* child : t.children()) DigestTree(*child, fnv);
}
}  // namespace

uint64_t GameRuntime::SceneDigest() const {
  Fnv fnv;
  for (const engine::GameObject* root : world_->roots()) DigestTree(root->transform(), fnv);
  return fnv.h;
}

// "none" covers both a scene without a GameManager and a game not yet decided.
std::string GameRuntime::result() const {
  const game::GameManager* gm = game::GameManager::instance.Get();
  if (!gm) return "none";
  switch (gm->result) {
    case game::GameManager::Result::Won: return "won";
    case game::GameManager::Result::Failed: return "failed";
    default: return "none";
  }
}

int GameRuntime::level() const { return game::SceneManagement::loadLastIndex(); }

int GameRuntime::templateNumber() const {
  const auto* sm = world_->FindObjectOfType<game::SceneManagement>();
  return sm ? sm->templateNumber : 0;
}

int GameRuntime::money() const {
  const game::SaveManager* save = game::SaveManager::instance.Get();
  // A live manager's amount wins; without one the stored amount is used, or 0 when the store has
  // no "money" entry.
  return save ? save->money : store_->GetInt("money", 0);
}

int GameRuntime::stackmanCount() const {
  const game::StackingManager* sm = game::StackingManager::instance.Get();
  return sm ? sm->stackmanCount : 0;
}

int GameRuntime::stackSize() const {
  const game::StackingManager* sm = game::StackingManager::instance.Get();
  return sm ? static_cast<int>(sm->myStackList.size()) : 0;
}

uint64_t GameRuntime::sceneLoads() const { return impl_->sceneLoads; }

// An empty string means no fault. The template is checked before the managers, so the message
// names the first cause: templateNumber 0 on level 7 gives "level 7 has no level template that
// loads".
std::string GameRuntime::LevelFault() const {
  const auto* sm = world_->FindObjectOfType<game::SceneManagement>();
  if (!sm) return {};  // not a level scene
  if (sm->templateNumber <= 0) return "level " + std::to_string(level()) + " has no level template that loads";
  const std::string which = "level template " + std::to_string(sm->templateNumber);
  if (!game::StackingManager::instance.Get()) return which + " has no StackingManager";
  if (!game::PlayerMovement::instance.Get()) return which + " has no PlayerMovement";
  return {};
}

}  // namespace app
