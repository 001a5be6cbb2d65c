#pragma once
// A throw-away data folder and two small components that cover every kind of field the loader
// converts: numbers, text, vectors, colours, rotations, object and component references, lists
// and assets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/asset.h"
#include "engine/material.h"
#include "engine/reflect.h"

namespace datatest {

// Names of the probes whose Awake ran, in order, each with the name of its target when set.
inline std::vector<std::string>& AwakeLog() {
  static std::vector<std::string> log;
  return log;
}

class Marker : public engine::Component {
 public:
  ENGINE_COMPONENT(Marker)
  static void Describe(engine::TypeBuilder<Marker>& t) { t.Field("value", &Marker::value); }
  int32_t value = 0;
};

class Probe : public engine::Component {
 public:
  ENGINE_COMPONENT(Probe)
  static void Describe(engine::TypeBuilder<Probe>& t) {
    t.Field("speed", &Probe::speed);
    t.Field("count", &Probe::count);
    t.Field("label", &Probe::label);
    t.Field("offset", &Probe::offset);
    t.Field("tint", &Probe::tint);
    t.Field("turn", &Probe::turn);
    t.Field("target", &Probe::target);
    t.Field("buddy", &Probe::buddy);
    t.Field("marker", &Probe::marker);
    t.Field("targets", &Probe::targets);
    t.Field("look", &Probe::look);
    t.Field("mat", &Probe::mat);
  }
  void Awake() override {
    engine::GameObject* t = target.Get();
    AwakeLog().push_back(gameObject().name() + (t ? ">" + t->name() : std::string()));
  }
  float speed = 1.5f;
  int32_t count = 3;
  std::string label = "none";
  engine::Vec3 offset{0.0f};
  engine::Color tint;
  engine::Quat turn{1.0f, 0.0f, 0.0f, 0.0f};
  engine::Handle<engine::GameObject> target;
  engine::Handle<Probe> buddy;
  engine::Handle<Marker> marker;
  std::vector<engine::Handle<engine::GameObject>> targets;
  engine::AssetRef look;
  engine::Asset<engine::Material> mat;
};

inline void RegisterTestComponents(engine::Registry& r) {
  r.Register<Marker>();
  r.Register<Probe>();
}

// A fresh folder under the temp directory, removed at the end of the test.
class DataDir {
 public:
  DataDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "stackmen-data-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    path_ = pattern;
  }
  ~DataDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  DataDir(const DataDir&) = delete;
  DataDir& operator=(const DataDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void Write(const std::string& rel, const std::string& text) const {
    const std::filesystem::path file = path_ / rel;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace datatest
