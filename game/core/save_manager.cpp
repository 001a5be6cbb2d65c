/*
 * Keeps the player's progress in fields and copies them to and from a store as a record of named
 * values. Load and SaveManagerSave both walk the fields listed in Describe, so neither names a
 * field itself. The store must be bound before Awake, which loads, or the fields keep their
 * starting values. VibrationSettings reads and flips isVibration on the registered SaveManager and
 * passes it on to the haptics and the button's sprite.
 */
#include "game/core/save_manager.h"

#include <limits>

#include "engine/haptics.h"
#include "engine/input.h"
#include "engine/ui.h"
#include "engine/ui_tween.h"
#include "engine/store.h"
#include "engine/world.h"
#include "game/core/desk_keys.h"

namespace game {

engine::Handle<SaveManager> SaveManager::instance;
engine::Handle<VibrationSettings> VibrationSettings::instance;

namespace {
// Not owned: it is never deleted here, so whoever binds a store must keep it alive while it is
// bound. Null turns loading and saving off.
engine::Store* g_store = nullptr;
std::function<void(const engine::Record&, bool)> g_saveObserver;

// Only plain values make up the record; references and assets are scene data.
bool IsRecordKind(engine::FieldKind k) {
  return k == engine::FieldKind::Int || k == engine::FieldKind::Bool || k == engine::FieldKind::Float ||
         k == engine::FieldKind::String;
}

// A value of any other type gives nullopt and stays out of the record.
std::optional<engine::RecordValue> ToRecord(const engine::FieldValue& v) {
  if (const auto* i = v.As<int32_t>()) return engine::RecordValue(*i);
  if (const auto* b = v.As<bool>()) return engine::RecordValue(*b);
  if (const auto* f = v.As<float>()) return engine::RecordValue(*f);
  if (const auto* s = v.As<std::string>()) return engine::RecordValue(*s);
  return std::nullopt;
}

engine::FieldValue FromRecord(const engine::RecordValue& v) {
  return std::visit([](const auto& x) { return engine::FieldValue(x); }, v);
}
}  // namespace

void SaveManager::BindStore(engine::Store* store) { g_store = store; }
void SaveManager::SetSaveObserver(std::function<void(const engine::Record&, bool)> observer) {
  g_saveObserver = std::move(observer);
}
engine::Store* SaveManager::store() { return g_store; }

// The name given here is the key in the stored record. Renaming one makes Load miss the old value,
// and a plain field left out is neither saved nor loaded.
void SaveManager::Describe(engine::TypeBuilder<SaveManager>& t) {
  t.Field("money", &SaveManager::money);
  t.Field("earningLevel", &SaveManager::earningLevel);
  t.Field("StackLevel", &SaveManager::StackLevel);
  t.Field("attackLevel", &SaveManager::attackLevel);
  t.Field("defenceLevel", &SaveManager::defenceLevel);
  t.Field("MS_SpendAreaOne", &SaveManager::MS_SpendAreaOne);
  t.Field("MS_SpendAreaTwo", &SaveManager::MS_SpendAreaTwo);
  t.Field("MS_SpendAreaThree", &SaveManager::MS_SpendAreaThree);
  t.Field("MS_SpendAreaFour", &SaveManager::MS_SpendAreaFour);
  t.Field("MS_SpendAreaFive", &SaveManager::MS_SpendAreaFive);
  t.Field("MS_SpendAreaSix", &SaveManager::MS_SpendAreaSix);
  t.Field("MS_SpendAreaSeven", &SaveManager::MS_SpendAreaSeven);
  t.Field("SB_MS_SpendAreaOne", &SaveManager::SB_MS_SpendAreaOne);
  t.Field("SB_MS_SpendAreaTwo", &SaveManager::SB_MS_SpendAreaTwo);
  t.Field("SB_MS_SpendAreaThree", &SaveManager::SB_MS_SpendAreaThree);
  t.Field("SB_MS_SpendAreaFour", &SaveManager::SB_MS_SpendAreaFour);
  t.Field("SB_MS_SpendAreaFive", &SaveManager::SB_MS_SpendAreaFive);
  t.Field("SB_MS_SpendAreaSix", &SaveManager::SB_MS_SpendAreaSix);
  t.Field("SB_MS_SpendAreaSeven", &SaveManager::SB_MS_SpendAreaSeven);
  t.Field("isDog", &SaveManager::isDog);
  t.Field("isCat", &SaveManager::isCat);
  t.Field("isFox", &SaveManager::isFox);
  t.Field("isPig", &SaveManager::isPig);
  t.Field("isRabbit", &SaveManager::isRabbit);
  t.Field("isLama", &SaveManager::isLama);
  t.Field("isPengu", &SaveManager::isPengu);
  t.Field("isGoat", &SaveManager::isGoat);
  t.Field("isDogClaim", &SaveManager::isDogClaim);
  t.Field("isCatClaim", &SaveManager::isCatClaim);
  t.Field("isFoxClaim", &SaveManager::isFoxClaim);
  t.Field("isPigClaim", &SaveManager::isPigClaim);
  t.Field("isRabbitClaim", &SaveManager::isRabbitClaim);
  t.Field("isLamaClaim", &SaveManager::isLamaClaim);
  t.Field("isPenguClaim", &SaveManager::isPenguClaim);
  t.Field("isGoatClaim", &SaveManager::isGoatClaim);
  t.Field("petClaimOrder", &SaveManager::petClaimOrder);
  t.Field("isUnicornClaim", &SaveManager::isUnicornClaim);
  t.Field("isScooterClaim", &SaveManager::isScooterClaim);
  t.Field("isVibration", &SaveManager::isVibration);
  t.Operation("SaveManagerSave", &SaveManager::SaveManagerSave);
}

void SaveManager::Awake() {
  engine::RegisterInstance(instance, this);
  Load();
}

void SaveManager::Load() {
  if (!g_store) return;
  const engine::Record record = g_store->LoadRecord();
  for (const engine::FieldInfo& f : typeInfo().fields) {
    if (!IsRecordKind(f.kind) || f.isList) continue;
    auto it = record.find(f.name);
    // A key absent from the record leaves the field as it is, so a field added later keeps its own
    // default when an older record is loaded.
    if (it == record.end()) continue;
    f.set(*this, FromRecord(it->second));  // a stored value of another kind is left alone
  }
}

void SaveManager::SaveManagerSave() {
  if (!g_store) return;
  // Built whole on each save, not merged with the stored record; with money at 250 it gets the
  // entry money = 250.
  engine::Record record;
  for (const engine::FieldInfo& f : typeInfo().fields) {
    if (!IsRecordKind(f.kind) || f.isList) continue;
    if (auto v = ToRecord(f.get(*this))) record.emplace(f.name, *v);
  }
  // A failure is reported by the store, which keeps the last good record.
  const bool ok = g_store->SaveRecord(record);
  // Called on failure too, with ok false, but not when no store is bound.
  if (g_saveObserver) g_saveObserver(record, ok);
}

void SaveManager::Update() {
  if (engine::Input::GetKeyDown(desk_keys::kSave)) SaveManagerSave();
}

// Adds in 64 bits and clamps to the int32_t range, so a large balance does not wrap to a negative
// one: 2147483600 plus 100 gives 2147483647. It does not stop at zero: 50 plus -80 gives -30.
int32_t SaveManager::SaturatingAdd(int32_t balance, int64_t amount) {
  const int64_t sum = static_cast<int64_t>(balance) + amount;
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}

void VibrationSettings::Describe(engine::TypeBuilder<VibrationSettings>& t) {
  t.Field("HapticOn", &VibrationSettings::HapticOn);
  t.Field("HapticOff", &VibrationSettings::HapticOff);
  t.Operation("CheckVibration", &VibrationSettings::CheckVibration);
  t.Operation("ChangeSettings", &VibrationSettings::ChangeSettings);
  t.Operation("Slide", &VibrationSettings::Slide);
}

void VibrationSettings::Awake() { engine::RegisterInstance(instance, this); }

void VibrationSettings::Start() { CheckVibration(); }

void VibrationSettings::CheckVibration() {
  SaveManager* save = SaveManager::instance.Get();
  // Without a SaveManager vibration counts as on.
  const bool on = save ? save->isVibration : true;
  engine::Haptics::SetHapticsActive(on);
  SetButtonSprite(on ? HapticOn : HapticOff);
}

// Flips the setting in memory only; it reaches the store with the next SaveManagerSave.
void VibrationSettings::ChangeSettings() {
  SaveManager* save = SaveManager::instance.Get();
  if (!save) return;
  if (save->isVibration) {
    save->isVibration = false;
    CheckVibration();
  } else {
    save->isVibration = true;
    CheckVibration();
    // CheckVibration has to come first: it switches haptics back on, and this pulse would
    // otherwise be asked for while they are still off.
    engine::Haptics::Play(engine::HapticType::Success);
  }
}

// Slides to x 591 over 0.3 seconds, then disables the component; without a RectTransform it is
// disabled at once. The callback holds a handle because the component may be destroyed before the
// tween ends.
void VibrationSettings::Slide() {
  auto self = engine::Handle<VibrationSettings>::From(this);
  auto done = [self] {
    if (VibrationSettings* v = self.Get()) v->SetEnabled(false);
  };
  if (auto* rect = GetComponent<engine::RectTransform>()) engine::DoAnchorPosX(*rect, 591.0f, 0.3f).OnComplete(done);
  else done();
}

void VibrationSettings::SetButtonSprite(const engine::AssetRef& sprite) {
  if (auto* image = GetComponent<engine::Image>()) image->sprite = sprite.path;
}

}  // namespace game
