#pragma once
// Small platform facilities the game expects: a floating joystick, an outline effect and a path
// follower; and the registration of every component of the engine systems.
#include <vector>

#include "engine/component.h"
#include "engine/reflect.h"
#include "engine/world.h"

namespace engine {

// A joystick that appears where a finger goes down inside its rectangle (anywhere when the object
// has no RectTransform) and reports the drag from there: Direction() has length 0..1, reaching 1
// at `radius` canvas units. Child 0, when present, is the visible base: shown at the finger while
// dragging, hidden otherwise; its child 0, the knob, follows the finger within the radius.
// Lifting the finger returns the direction to zero.
class FloatingJoystick : public Component {
 public:
  ENGINE_COMPONENT(FloatingJoystick)
  static void Describe(TypeBuilder<FloatingJoystick>& t);
  float radius = 100.0f;   // canvas units for full deflection
  float deadZone = 0.0f;   // 0..1: smaller deflections read as zero

  float Horizontal() const { return direction_.x; }
  float Vertical() const { return direction_.y; }
  Vec2 Direction() const { return direction_; }
  bool dragging() const { return fingerId_ >= 0; }

  void Update() override;
  void OnDisable() override;

 private:
  void Release();
  void PlaceKnob(Vec2 at);
  float PixelsPerUnit() const;
  int fingerId_ = -1;
  Vec2 origin_{0.0f};
  Vec2 direction_{0.0f};
};

enum class OutlineStyle { OutlineAll = 0, OutlineVisible = 1, OutlineHidden = 2 };

// Draws an outline around the object's renderers while enabled.
class Outline : public Component {
 public:
  ENGINE_COMPONENT(Outline)
  static void Describe(TypeBuilder<Outline>& t);
  OutlineStyle OutlineMode = OutlineStyle::OutlineAll;
  Color OutlineColor{1.0f, 1.0f, 1.0f, 1.0f};
  float OutlineWidth = 2.0f;
};

enum class EndOfPath { Loop = 0, Reverse = 1, Stop = 2 };

// Moves its object along a polyline of world points at `speed` units per second (scaled time),
// facing along the path. Closed paths run from the last point back to the first.
class PathFollower : public Component {
 public:
  ENGINE_COMPONENT(PathFollower)
  static void Describe(TypeBuilder<PathFollower>& t);
  std::vector<Vec3> points;
  float speed = 1.0f;
  bool closed = false;
  EndOfPath endOfPath = EndOfPath::Loop;
  bool faceAlongPath = true;
  float distanceTravelled = 0.0f;
  bool localSpace = false;  // points in the parent's frame, so a path inside a template moves with it

  float length() const;
  Vec3 PointAtDistance(float distance) const;      // after end-of-path handling
  Vec3 DirectionAtDistance(float distance) const;  // unit, zero for a degenerate path

  void Update() override;

 private:
  // Distance along the polyline for a travelled distance, and whether it currently runs backwards.
  float Wrap(float distance, bool* backwards = nullptr) const;
  float RawPointAt(float s, Vec3* point, Vec3* dir) const;
};

// Registers the components of animator, particles, renderers, camera, UI and facilities, and lets
// typed asset fields (materials, animator controllers) resolve through the world's Resources.
void RegisterSystemsComponents(Registry& registry);

}  // namespace engine
