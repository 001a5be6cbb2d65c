/*
 * Three components share the work. StartBus shows the bus, brings it in and recolours it; after
 * that each DoEffect raises the counter, spawns a text at the door and swells the body.
 * BusTextBehaviour runs its whole show from OnEnable as a set of parallel tweens and switches its
 * object off from the last callback. TriggerRelay turns a tagged collider's entry into a call of a
 * named operation.
 */
#include "game/idle/bus.h"

#include <string>

#include "engine/haptics.h"
#include "engine/physics.h"
#include "engine/resources.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace game {

using engine::GameObject;
using engine::Handle;
using engine::Vec3;

Handle<BusBehaviour> BusBehaviour::instance;

void BusBehaviour::Describe(engine::TypeBuilder<BusBehaviour>& t) {
  t.Field("Bus", &BusBehaviour::Bus);
  t.Field("XText", &BusBehaviour::XText);
  t.Field("busDoor", &BusBehaviour::busDoor);
  t.Field("skinnedMeshRenderer", &BusBehaviour::skinnedMeshRenderer);
  t.Field("blendAmount", &BusBehaviour::blendAmount);
  t.Field("Xnumber", &BusBehaviour::Xnumber);
  t.Field("StickMat", &BusBehaviour::StickMat);
  t.Field("BusMat", &BusBehaviour::BusMat);
  t.Operation("StartBus", &BusBehaviour::StartBus);
  t.Operation("DoEffect", &BusBehaviour::DoEffect);
}

void BusBehaviour::Awake() { engine::RegisterInstance(instance, this); }

void BusBehaviour::StartBus() {
  if (GameObject* bus = Bus.Get()) {
    bus->SetActive(true);
    engine::DoMoveX(bus->transform(), 0.0f, 1.6f);
  }
  const engine::MaterialPtr stick = StickMat.get();
  if (const engine::MaterialPtr mat = BusMat.get(); mat && stick) {
    const engine::Color c = stick->color();
    // Only the colour is taken over; alpha is forced to 1 so that the bus is opaque even if the
    // figure's material is not.
    mat->SetColor(engine::Color{c.r, c.g, c.b, 1.0f});
  }
}

void BusBehaviour::DoEffect() {
  // Raised before the text is made, so the first text reads "1X". The count and the swelling go on
  // even when the door or the template is missing and no text appears.
  Xnumber += 1;
  engine::Haptics::Play(engine::HapticType::MediumImpact);
  const GameObject* door = busDoor.Get();
  GameObject* prototype = XText.empty() ? nullptr : engine::Resources::Of(world()).Load(XText.path);
  if (door && prototype) {
    // Placed at the door but turned as the template is, so the door's rotation does not tilt the
    // text.
    GameObject* text = world().Instantiate(*prototype, door->transform().position(), prototype->transform().rotation());
    if (auto* mesh = text->GetComponentInChildren<engine::TextMesh>()) mesh->text = std::to_string(Xnumber) + "X";
  }
  // The weight builds up by 2 a call: from 0, five calls bring it to 10.
  blendAmount += 2.0f;
  if (engine::SkinnedMeshRenderer* body = skinnedMeshRenderer.Get()) body->SetBlendShapeWeight(0, blendAmount);
}

void BusTextBehaviour::Describe(engine::TypeBuilder<BusTextBehaviour>& t) {
  t.Field("_Rect", &BusTextBehaviour::_Rect);
  t.Field("yPos", &BusTextBehaviour::yPos);
  t.Field("txt", &BusTextBehaviour::txt);
}

namespace {
// Alpha is tweened past 1 on purpose (a quick pop to full); what draws it clamps.
void FadeAlpha(engine::TextMesh& text, float to, float duration) {
  engine::To<float>([&text] { return text.color.a; }, [&text](float a) { text.color.a = a; }, to, duration)
      .SetTarget(&text);
}
}  // namespace

void BusTextBehaviour::OnEnable() {
  txt = Handle<engine::TextMesh>::From(GetComponent<engine::TextMesh>());
  _Rect = Handle<GameObject>::From(&gameObject());
  engine::Transform& rect = transform();
  if (engine::TextMesh* text = txt.Get()) FadeAlpha(*text, 20.0f, 0.1f);
  yPos = rect.position().y;

  // The full size has to be read before the next line sets it to zero, or the pop-in would have
  // nothing to grow to.
  const Vec3 scale = rect.localScale();
  rect.SetLocalScale(Vec3(0.0f));
  engine::Transform* r = &rect;
  engine::DoScale(rect, scale, 0.3f).OnComplete([r] { engine::DoScale(*r, 0.0f, 1.9f); });

  // The callbacks run over a second later, when this object may already be destroyed, so they hold
  // a handle and test it each time.
  const auto self = Handle<BusTextBehaviour>::From(this);
  engine::DoLocalMoveY(rect, yPos + 4.0f, 1.3f).OnComplete([self] {
    BusTextBehaviour* me = self.Get();
    if (!me) return;
    // The move back takes 0.01 seconds after the 1.3 second rise, so the object goes off about
    // 1.31 seconds after it was enabled.
    engine::DoLocalMoveY(me->transform(), me->yPos, 0.01f).OnComplete([self] {
      if (BusTextBehaviour* m = self.Get()) m->gameObject().SetActive(false);
    });
  });
  if (engine::TextMesh* text = txt.Get()) FadeAlpha(*text, 0.0f, 2.0f);
}

void TriggerRelay::Describe(engine::TypeBuilder<TriggerRelay>& t) {
  t.Field("target", &TriggerRelay::target);
  t.Field("operation", &TriggerRelay::operation);
  t.Field("otherTag", &TriggerRelay::otherTag);
}

void TriggerRelay::OnTriggerEnter(engine::Collider& other) {
  if (!otherTag.empty() && !other.gameObject().CompareTag(otherTag)) return;
  engine::Component* c = target.Get();
  // The operation is looked up before the call, so a name the target does not register is ignored,
  // as is a target that no longer exists.
  if (c && c->typeInfo().FindOperation(operation)) c->CallOperation(operation);
}

}  // namespace game
