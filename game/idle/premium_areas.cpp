/*
 * Runs the city spots where a rewarded video is traded for a mount or extra money. Entering the
 * trigger grows a pop-up that Update keeps above the spot on screen, and leaving shrinks it away.
 * A watched video ends in PremiumObjectWatchedRewardedAds, which for a mount sets the saved flag,
 * saves, and then lets ObjectsInit strip the spot. Start calls the same ObjectsInit, so a claim
 * found in the record gives the same look after a restart. ButtonRelay forwards a press to an
 * operation found by name.
 */
#include "game/idle/premium_areas.h"

#include "engine/camera.h"
#include "engine/physics.h"
#include "engine/render_components.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "game/core/ads_manager.h"
#include "game/core/remote_manager.h"
#include "game/core/save_manager.h"
#include "game/core/scene_management.h"
#include "game/core/tags.h"
#include "game/runner/stacking_manager.h"
#include "services/orvex.h"

namespace game {

using engine::GameObject;
using engine::Handle;
using engine::Vec3;
using Type = PremiumAreaBehaviour::premiumType;

namespace {
constexpr float kPopTime = 0.4f;

// Returns a pointer so that ObjectsInit can read the flag and the reward can set it through one
// lookup. Null means either no progress record or a type without a flag there, so callers must
// check.
bool* SavedFlag(Type t) {
  SaveManager* save = SaveManager::instance.Get();
  if (!save) return nullptr;
  if (t == Type::premiumUnicorn) return &save->isUnicornClaim;
  if (t == Type::premiumScooter) return &save->isScooterClaim;
  return nullptr;
}

bool IsCityFigure(const engine::Collider& other) { return other.gameObject().CompareTag("LevelEndStackMan"); }
}  // namespace

void PremiumAreaBehaviour::Describe(engine::TypeBuilder<PremiumAreaBehaviour>& t) {
  t.Field("premiumAreas", &PremiumAreaBehaviour::premiumAreas);
  t.Field("isClaim", &PremiumAreaBehaviour::isClaim);
  t.Field("yOffset", &PremiumAreaBehaviour::yOffset);
  t.Field("rewardCanvas", &PremiumAreaBehaviour::rewardCanvas);
  t.Field("Image", &PremiumAreaBehaviour::Image);
  t.Field("premiumObj", &PremiumAreaBehaviour::premiumObj);
  t.Field("initScale", &PremiumAreaBehaviour::initScale);
  t.Field("PopUpTransform", &PremiumAreaBehaviour::PopUpTransform);
  t.Operation("PremiumObjectRequestRewarded", &PremiumAreaBehaviour::PremiumObjectRequestRewarded);
  t.Operation("ObjectsInit", &PremiumAreaBehaviour::ObjectsInit);
}

void PremiumAreaBehaviour::Start() {
  if (GameObject* c = rewardCanvas.Get())
    if (engine::Transform* frame = c->transform().GetChild(0))
      PopUpTransform = Handle<engine::RectTransform>::From(frame->gameObject().GetComponent<engine::RectTransform>());
  // Taken before the first pop-up, because entering sets this scale to zero and grows it back to
  // the stored value.
  if (GameObject* img = Image.Get()) initScale = img->transform().localScale();
  ObjectsInit();
}

// Does nothing until the saved flag is set, so the flag has to be written before the call. The
// children are picked by position: reordering the first or third one changes what gets hidden.
void PremiumAreaBehaviour::ObjectsInit() {
  if (premiumAreas != Type::premiumUnicorn && premiumAreas != Type::premiumScooter) return;
  const bool* saved = SavedFlag(premiumAreas);
  if (!saved || !*saved) return;
  if (auto* sprite = GetComponent<engine::SpriteRenderer>()) sprite->SetEnabled(false);
  for (size_t i : {size_t{0}, size_t{2}})
    if (engine::Transform* marker = transform().GetChild(i)) marker->gameObject().SetActive(false);
  if (GameObject* img = Image.Get()) img->SetActive(false);
  isClaim = true;
}

void PremiumAreaBehaviour::Update() {
  engine::RectTransform* popUp = PopUpTransform.Get();
  const engine::Camera* cam = engine::Camera::main();
  if (!popUp || !cam) return;
  const Vec3 p = transform().position();
  // The offset is added in world units before projection; the depth is then dropped because the
  // pop-up is placed in screen coordinates.
  const Vec3 s = cam->WorldToScreenPoint(Vec3(p.x, p.y + yOffset, p.z));
  popUp->transform().SetPosition(Vec3(s.x, s.y, 0.0f));
}

void PremiumAreaBehaviour::OnTriggerEnter(engine::Collider& other) {
  if (!IsCityFigure(other) || isClaim) return;
  if (GameObject* c = rewardCanvas.Get()) c->SetActive(true);
  if (GameObject* img = Image.Get()) {
    // Coming back within the 0.4 second shrink must cancel it, as its completion would hide the
    // canvas just shown.
    engine::Tweens().KillTweensOf(engine::TweenTarget(&img->transform()));
    img->transform().SetLocalScale(Vec3(0.0f));
    engine::DoScale(img->transform(), initScale, kPopTime);
  }
}

// isClaim is not tested here, so a spot claimed while the figure stood on it still gets its canvas
// closed.
void PremiumAreaBehaviour::OnTriggerExit(engine::Collider& other) {
  if (!IsCityFigure(other)) return;
  GameObject* img = Image.Get();
  if (!img) {
    if (GameObject* c = rewardCanvas.Get()) c->SetActive(false);
    return;
  }
  engine::Tweens().KillTweensOf(engine::TweenTarget(&img->transform()));
  const auto self = Handle<PremiumAreaBehaviour>::From(this);
  engine::DoScale(img->transform(), Vec3(0.0f), kPopTime).OnComplete([self] {
    PremiumAreaBehaviour* me = self.Get();
    if (!me) return;
    if (GameObject* i = me->Image.Get()) i->transform().SetLocalScale(me->initScale);
    if (GameObject* c = me->rewardCanvas.Get()) c->SetActive(false);
  });
}

void PremiumAreaBehaviour::PremiumObjectRequestRewarded() {
  const auto self = Handle<PremiumAreaBehaviour>::From(this);
  RequestRewarded(*this, [self] {
    if (PremiumAreaBehaviour* a = self.Get()) a->PremiumObjectRewardedAdResultCallback();
  });
}

void PremiumAreaBehaviour::PremiumObjectRewardedAdResultCallback() { PremiumObjectWatchedRewardedAds(); }

void PremiumAreaBehaviour::PremiumObjectWatchedRewardedAds() {
  const int32_t level = SceneManagement::loadLastIndex();
  switch (premiumAreas) {
    case Type::premiumUnicorn:
    case Type::premiumScooter: {
      bool* saved = SavedFlag(premiumAreas);
      if (!saved) return;
      *saved = true;
      // A mount is paid for with a video: it must survive a crash or a closed app.
      if (SaveManager* save = SaveManager::instance.Get()) save->SaveManagerSave();
      services::Orvex::Event(premiumAreas == Type::premiumUnicorn ? "unicorn_claimed" : "scooter_claimed", level);
      ObjectsInit();
      break;
    }
    case Type::premiumStackMan: {
      // The amount falls back to 100 without remote settings. No claim flag is set; the parent is
      // switched off instead, and this spot with it.
      const RemoteManager* remote = RemoteManager::instance.Get();
      if (StackingManager* sm = StackingManager::instance.Get())
        sm->colorMoney += static_cast<float>(remote ? remote->arcadeExtraStackAmount : 100);
      services::Orvex::Event("extra_stackman_claimed", level);
      if (engine::Transform* parent = transform().parent()) parent->gameObject().SetActive(false);
      break;
    }
    case Type::premiumPetReward: break;
  }
}

void ButtonRelay::Describe(engine::TypeBuilder<ButtonRelay>& t) {
  t.Field("target", &ButtonRelay::target);
  t.Field("operation", &ButtonRelay::operation);
  t.Operation("Relay", &ButtonRelay::Relay);
}

// A target that is gone, or a name its type has not registered, makes the press do nothing.
void ButtonRelay::Relay() {
  engine::Component* c = target.Get();
  if (c && c->typeInfo().FindOperation(operation)) c->CallOperation(operation);
}

}  // namespace game
