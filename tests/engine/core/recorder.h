/*
 * Gives engine tests a way to assert which callbacks ran and in what order. Recorder appends
 * "label.Callback" strings to one process-wide journal, which tests read directly or count through
 * CountOf. WorldFixture supplies the world and empties that journal, so a second fixture built
 * inside a test wipes what the first recorded.
 */
#pragma once
// A component that writes every callback it receives into a shared journal.
#include <string>
#include <vector>

#include "engine/engine.h"

namespace coretest {

inline std::vector<std::string>& Journal() {
  static std::vector<std::string> j;
  return j;
}

inline size_t CountOf(const std::string& entry) {
  size_t n = 0;
  for (const auto& e : Journal()) n += e == entry;
  return n;
}

class Recorder : public engine::Component {
 public:
  ENGINE_COMPONENT(Recorder)
  static void Describe(engine::TypeBuilder<Recorder>& t) {
    t.Field("label", &Recorder::label);
    t.Operation("Ping", &Recorder::Ping);
  }
  std::string label = "r";

  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void Ping() { Note("Ping"); }

  void Note(const std::string& what) { Journal().push_back(label + "." + what); }
};

// A fresh world that logs to memory only; the journal starts empty.
struct WorldFixture {
  engine::World world;
  std::shared_ptr<engine::MemorySink> logs = std::make_shared<engine::MemorySink>();
  WorldFixture() {
    world.log().ClearSinks();
    world.log().AddSink(logs);
    // The journal is static and outlives each world, so entries from an earlier test are still in
    // it here.
    Journal().clear();
  }
  engine::GameObject* WithRecorder(const std::string& label, engine::GameObject* parent = nullptr) {
    engine::GameObject* g = world.CreateObject(label, parent);
    // The label is assigned after AddComponent returns, so a callback run inside that call is
    // noted under the default "r".
    g->AddComponent<Recorder>()->label = label;
    return g;
  }
};

}  // namespace coretest
