#pragma once
// One running game: the world with its systems, the services, the save store and the data,
// wired the same way for the window, the headless simulator and the renderer.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/world.h"

namespace engine {
struct DataRequirements;
class Store;
class InputSource;
}  // namespace engine
namespace services {
class Services;
}

namespace app {

class Trace;
class ScriptedAdPresenter;
struct ScriptExtras;

struct GameOptions {
  std::filesystem::path dataDir;   // empty: the default data root
  std::filesystem::path saveDir;   // empty: the store's default directory
  std::optional<int> level;        // sets "SceneSaved" before start-up
  std::string remoteFile;          // remote values as JSON; empty: none
  uint64_t seed = 1;
  int screenWidth = 1080;
  int screenHeight = 1920;
  std::string ads = "ready";           // ready | not-ready
  std::string rewarded = "finished";  // finished | skipped | failed
  std::string startScene = "Startup";
};

// The data folder: the explicit one, else the one next to the executable's tree, else the
// source tree's.
std::filesystem::path DefaultDataDir();

class GameRuntime {
 public:
  GameRuntime();
  ~GameRuntime();
  GameRuntime(const GameRuntime&) = delete;
  GameRuntime& operator=(const GameRuntime&) = delete;

  // Builds everything and loads the start-up scene. False with a one-line reason on bad options.
  bool Boot(const GameOptions& options, std::string* error);
  void AttachTrace(Trace* trace);  // not owned; before Boot to see start-up
  void AddInputSource(std::shared_ptr<engine::InputSource> source);
  // Plays a script (after Boot): its touches and keys, and, when it closes ads, those closes in
  // place of the headless ads' own timing.
  void PlayScript(std::shared_ptr<engine::InputSource> script, const ScriptExtras& extras);

  // One frame of real time dt: services tick, then the world frame.
  void Frame(float dt);
  // Adds a "state" line to the trace every `seconds` of game time (0: never): a digest of every
  // scene object's name, activity and local transform, so two runs that drift apart differ early.
  void TraceStateEvery(double seconds) { stateEvery_ = seconds; }
  // The digest the state line carries: FNV-1a over the scene in hierarchy order.
  uint64_t SceneDigest() const;

  engine::World& world() { return *world_; }
  services::Services& services() { return *services_; }
  engine::Store& store() { return *store_; }

  // What the summary reports.
  std::string result() const;  // "won", "failed" or "none"
  int level() const;
  int templateNumber() const;
  int money() const;
  int stackmanCount() const;
  int stackSize() const;
  uint64_t sceneLoads() const;
  // Empty while the current level can be played; else why not (no template, no stack manager or
  // player in it). Only meaningful once a level scene is up.
  std::string LevelFault() const;
  double worldTime() const { return world_->time().timeAsDouble; }  // scenes built so far, the start-up scene included

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<services::Services> services_;
  std::unique_ptr<engine::Store> store_;
  std::unique_ptr<engine::World> world_;
  double stateEvery_ = 0.0;
  double nextState_ = 0.0;
};

// Registers every component class of the engine and the game.
void RegisterAllComponents(engine::Registry& registry);
// What a data folder must hold for the game to be played: its scenes, and in every level
// template the stack manager and the player.
engine::DataRequirements GameDataRequirements();

}  // namespace app
