#pragma once
// What the crowd meets and carries: math doors, the colour areas of a colour-area zone, the colour
// of each crowd figure and the reward label with its waving stickmen.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/material.h"
#include "engine/reflect.h"
#include "game/crowd/crowd_colors.h"

namespace engine {
class Collider;
class ParticleSystem;
class TextMesh;
}  // namespace engine

namespace game {

// The label a door shows for its operation and number; empty for an unknown operation.
std::string DoorLabel(CrowdManager::mathType type, int32_t number);
// The glow colour of a door of the given colour (alpha as given); false for an unknown colour.
bool DoorGlowColor(CrowdManager::colors color, float alpha, engine::Color& out);

class CrowdStackBehaviour : public engine::Component {
  ENGINE_COMPONENT(CrowdStackBehaviour)
 public:
  static void Describe(engine::TypeBuilder<CrowdStackBehaviour>& t);
  void Start() override;

  CrowdManager::colors Color = CrowdManager::colors::red;
};

class DoorBehaviour : public engine::Component {
  ENGINE_COMPONENT(DoorBehaviour)
 public:
  static void Describe(engine::TypeBuilder<DoorBehaviour>& t);
  void Start() override;
  void CloseGate();

  CrowdManager::colors gateColor = CrowdManager::colors::red;
  CrowdManager::mathType mathType = CrowdManager::mathType::Add;
  int32_t number = 0;
  engine::MaterialPtr stackmanColor;
  std::vector<engine::Handle<engine::ParticleSystem>> myParticles;
  engine::Handle<engine::ParticleSystem> WallParticle;
  engine::Handle<engine::ParticleSystem> NoveBlastParticle;
  engine::Handle<engine::Collider> otherCol;
  engine::Handle<engine::TextMesh> myText;
  float alpha = 0.3f;
};

class CrowdColorAreaBehaviour : public engine::Component {
  ENGINE_COMPONENT(CrowdColorAreaBehaviour)
 public:
  static void Describe(engine::TypeBuilder<CrowdColorAreaBehaviour>& t);
  void Start() override;
  void UpdateText();
  void FadeText();

  CrowdManager::colors myColor = CrowdManager::colors::red;
  int32_t myNumber = 0;
  int32_t stackCounter = 0;
  engine::Handle<engine::TextMesh> myText;

 private:
  engine::Vec3 counterRest_{0.11f, 0.034f, 1.82f};
};

class CrowdColorAreaManager : public engine::Component {
  ENGINE_COMPONENT(CrowdColorAreaManager)
 public:
  static void Describe(engine::TypeBuilder<CrowdColorAreaManager>&) {}
};

class CrowdRewardBehaviour : public engine::Component {
  ENGINE_COMPONENT(CrowdRewardBehaviour)
 public:
  static void Describe(engine::TypeBuilder<CrowdRewardBehaviour>& t);
  void Start() override;
  engine::Routine StartHandWaving();

  std::vector<engine::Handle<engine::GameObject>> stickmans;
  engine::Handle<engine::TextMesh> text;
  int32_t rewardAmount = 0;
};

// Fades a text mesh's alpha to 0 over the given time.
void FadeTextMesh(engine::TextMesh& text, float duration);

}  // namespace game
