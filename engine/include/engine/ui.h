#pragma once
// Screen UI: canvases scaled from a reference resolution, rectangles anchored in their parent,
// images, texts, buttons whose clicks call operations by name, groups that show and hide.
//
// Layout: a canvas spans the screen in canvas units (screen pixels / scaleFactor). A RectTransform
// places its rectangle in the parent's: the anchors pick a box in the parent (fractions), sizeDelta
// adds to that box's size, and anchoredPosition moves the pivot from the anchor point (the box
// corner at the pivot's fractions). The object's local scale scales the rectangle around its pivot.
// Once per frame (late) each element's transform is put at its pivot in screen pixels, so code that
// moves a screen element by its transform position (in pixels) moves its anchoredPosition too.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/reflect.h"
#include "engine/world.h"

namespace engine {

class UISystem;

class Canvas : public Component {
 public:
  ENGINE_COMPONENT(Canvas)
  static void Describe(TypeBuilder<Canvas>& t);
  Vec2 referenceResolution{1080.0f, 1920.0f};
  float matchWidthOrHeight = 0.0f;  // 0 follows the width, 1 the height, logarithmic between
  int sortingOrder = 0;

  float scaleFactor() const;  // screen pixels per canvas unit
  float ScaleFactorFor(int screenWidth, int screenHeight) const;
  void Awake() override;

 private:
  // The last answer and what it was worked out from: every rect under the canvas asks for it on
  // every layout pass.
  struct ScaleKey {
    int width, height;
    Vec2 referenceResolution;
    float match;
  };
  mutable bool scaleKnown_ = false;
  mutable ScaleKey scaleKey_{};
  mutable float scale_ = 1.0f;
};

struct ScreenRect {
  Vec2 min{0.0f};
  Vec2 max{0.0f};
  Vec2 size() const { return max - min; }
  Vec2 center() const { return (min + max) * 0.5f; }
  bool Contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

class RectTransform : public Component {
 public:
  ENGINE_COMPONENT(RectTransform)
  static void Describe(TypeBuilder<RectTransform>& t);
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0.0f};
  Vec2 sizeDelta{100.0f, 100.0f};

  // The rectangle in screen pixels, scales of the chain applied.
  ScreenRect screenRect() const;
  Vec2 pivotScreenPosition() const;
  Vec2 size() const;             // in canvas units of this element, before its scale
  Canvas* canvas() const;        // the nearest canvas above (or on) this object
  float screenUnitsPerLocal() const;  // pixels per unit of anchoredPosition (canvas and parent scales)

  // Puts the transform at the pivot in pixels, first taking over any move made to the transform.
  void SyncTransform();
  void Start() override { SyncTransform(); }  // placed before the first Update reads positions
  void OnEnable() override;

  // Unscaled game time at which the element last became active; the drawing pops it in from then.
  float appearedAt() const { return appearedAt_; }

 private:
  struct Space {
    Vec2 origin{0.0f};  // screen position of this space's origin (the pivot, or a canvas' corner)
    Vec2 scale{1.0f};   // pixels per unit
    Vec2 rectMin{0.0f}; // own rectangle in this space
    Vec2 rectMax{0.0f};
  };
  // The neighbours layout reads, found again only after the hierarchy changed.
  struct Links {
    uint64_t version = 0;
    Canvas* selfCanvas = nullptr;
    Canvas* parentCanvas = nullptr;
    RectTransform* parentRect = nullptr;
  };
  const Links& LinksNow() const;
  Space ComputeSpace() const;
  Space ComputeSpaceNow() const;
  Space ParentSpace() const;
  static Space CanvasSpace(const Canvas& c);
  friend class UISystem;
  mutable Links links_;
  // Set when the UI system synced this rect in its current layout pass; the space is then kept.
  const UISystem* laidOutBy_ = nullptr;
  uint64_t laidOutPass_ = 0;
  mutable bool laidOutKnown_ = false;
  mutable Space laidOut_;
  // Everything a sync reads. When the last sync changed none of it (the pose stood still under
  // it) and nothing changed since, syncing again would write the same pose, so it is skipped.
  struct SyncInputs {
    Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    Vec3 local;
    Vec2 spaceOrigin, spaceScale, spaceMin, spaceMax;
    Mat4 parentWorld;
  };
  SyncInputs SyncInputsNow(const Space& parentSpace) const;
  bool syncStill_ = false;
  SyncInputs lastSync_{};
  bool synced_ = false;
  float appearedAt_ = -1000.0f;
  Vec3 syncedLocal_{0.0f};
  Vec3 syncedWorld_{0.0f};
};

enum class ImageType { Simple = 0, Filled = 1 };

class Image : public Component {
 public:
  ENGINE_COMPONENT(Image)
  static void Describe(TypeBuilder<Image>& t);
  std::string sprite;
  Color color{};
  ImageType type = ImageType::Simple;
  float fillAmount = 1.0f;  // 0..1, for Filled images (horizontal, from the left)
  bool raycastTarget = true;
  bool preserveAspect = false;
};

enum class TextAnchor { Left = 0, Center = 1, Right = 2 };

class Text : public Component {
 public:
  ENGINE_COMPONENT(Text)
  static void Describe(TypeBuilder<Text>& t);
  std::string text;
  Color color{};
  float fontSize = 48.0f;  // canvas units
  TextAnchor alignment = TextAnchor::Center;
  bool autoSize = false;
};

// onClick entries read "path/Component.Operation": the object by its path from a scene root
// (inactive objects included), the component class on it, the operation registered in Describe.
// "Component.Operation" alone targets the button's own object. A bad entry is logged once and
// skipped; the others still run.
class Button : public Component {
 public:
  ENGINE_COMPONENT(Button)
  static void Describe(TypeBuilder<Button>& t);
  std::vector<std::string> onClick;
  bool interactable = true;

  // Runs the bindings (what a tap on the button does). Nothing when not interactable.
  void Click();

 private:
  std::vector<std::string> reported_;
};

// Fades and blocks a subtree. Show/Hide are operations for buttons and events.
class CanvasGroup : public Component {
 public:
  ENGINE_COMPONENT(CanvasGroup)
  static void Describe(TypeBuilder<CanvasGroup>& t);
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;
  void Show();
  void Hide();
};

// Pointer queries and taps over screen controls.
class EventSystem {
 public:
  // Is this screen point over a visible control: an enabled Button, or an enabled Image that is a
  // raycast target, inside an active enabled canvas, not under a group that stops raycasts.
  static bool IsScreenPointOverControl(Vec2 screen);
  static GameObject* ControlAt(Vec2 screen);  // the topmost such control, or null
  // Only what a person can see takes touches: g is active in an enabled canvas, its rectangle lies
  // (partly) on screen with a size above zero, its groups' alpha is above zero, and if it or its
  // children draw images or texts, one of them shows (alpha and size above zero). Controls that are
  // not visible are skipped by the queries above, so taps pass to what lies under them.
  static bool IsVisible(const GameObject& g);
  // For a touch by finger id (the mouse is finger 0); false when that finger is not down.
  static bool IsPointerOverGameObject(int fingerId = 0);
};

// Taps on buttons (press and release over the same button) before Update; layout sync late.
class UISystem final : public System {
 public:
  int Order() const override { return -50; }  // after input is polled
  void BeginFrame() override;
  void LateUpdate() override;

 private:
  struct Press {
    int fingerId = 0;
    Handle<Component> button;
  };
  std::vector<Press> presses_;
  // The rects to lay out, in order, kept while the hierarchy and the root canvases stay as they were.
  struct RootState {
    Canvas* canvas;
    bool enabled;
    int sortingOrder;
  };
  uint64_t orderVersion_ = 0;
  std::vector<RootState> canvasStates_;
  std::vector<RectTransform*> order_;
  uint64_t pass_ = 0;
};

}  // namespace engine
