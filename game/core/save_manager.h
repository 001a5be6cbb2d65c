#pragma once
// The progress record and the haptics switch.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>

#include "engine/reflect.h"
#include "engine/store.h"


namespace game {

class SaveManager : public engine::Component {
  ENGINE_COMPONENT(SaveManager)
 public:
  static void Describe(engine::TypeBuilder<SaveManager>& t);
  static engine::Handle<SaveManager> instance;
  // Where records go; the application binds its store at start-up (nullptr: nothing persists).
  static void BindStore(engine::Store* store);
  static engine::Store* store();
  // Sees every record written and whether it reached the file (the sim trace uses it).
  static void SetSaveObserver(std::function<void(const engine::Record&, bool)> observer);

  void Awake() override;
  void Update() override;

  void SaveManagerSave();
  // Fills the record fields from the store; absent fields keep their scene-data values.
  void Load();

  // The persisted record: every reflected field, stored under its own name.
  int32_t money = 0;
  int32_t earningLevel = 1;
  int32_t StackLevel = 1;
  int32_t attackLevel = 1;
  int32_t defenceLevel = 1;
  int32_t MS_SpendAreaOne = 0, MS_SpendAreaTwo = 0, MS_SpendAreaThree = 0, MS_SpendAreaFour = 0,
          MS_SpendAreaFive = 0, MS_SpendAreaSix = 0, MS_SpendAreaSeven = 0;
  int32_t SB_MS_SpendAreaOne = 0, SB_MS_SpendAreaTwo = 0, SB_MS_SpendAreaThree = 0, SB_MS_SpendAreaFour = 0,
          SB_MS_SpendAreaFive = 0, SB_MS_SpendAreaSix = 0, SB_MS_SpendAreaSeven = 0;
  bool isDog = false, isCat = false, isFox = false, isPig = false, isRabbit = false, isLama = false,
       isPengu = false, isGoat = false;
  bool isDogClaim = false, isCatClaim = false, isFoxClaim = false, isPigClaim = false,
       isRabbitClaim = false, isLamaClaim = false, isPenguClaim = false, isGoatClaim = false;
  int32_t petClaimOrder = 0;
  bool isUnicornClaim = false;
  bool isScooterClaim = false;
  bool isVibration = true;

  // Adds to money without wrapping past the 32-bit range (a huge reward saturates).
  static int32_t SaturatingAdd(int32_t balance, int64_t amount);
};

class VibrationSettings : public engine::Component {
  ENGINE_COMPONENT(VibrationSettings)
 public:
  static void Describe(engine::TypeBuilder<VibrationSettings>& t);
  static engine::Handle<VibrationSettings> instance;

  void Awake() override;
  void Start() override;

  void CheckVibration();
  void ChangeSettings();
  void Slide();

  engine::AssetRef HapticOn;
  engine::AssetRef HapticOff;

 private:
  void SetButtonSprite(const engine::AssetRef& sprite);
};

}  // namespace game
