// The audio system: clips by name from a folder, effects and music switched apart, what reaches
// the observers, and the button tap.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio.h"
#include "engine/facilities.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using engine::AudioSystem;
using engine::SoundEvent;
using engine::SoundEventKind;

// "E:name", "M:name", "stop music", "stop effects": what the observers were told, in order.
class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.log().ClearSinks();
    world.log().AddSink(log);
    audio().AddObserver([this](const SoundEvent& e) {
      switch (e.kind) {
        case SoundEventKind::Effect: seen.push_back("E:" + e.name); break;
        case SoundEventKind::MusicStart: seen.push_back("M:" + e.name); break;
        case SoundEventKind::MusicStop: seen.push_back("stop music"); break;
        case SoundEventKind::EffectsStop: seen.push_back("stop effects"); break;
      }
      paths.push_back(e.path);
    });
  }
  AudioSystem& audio() { return world.system<AudioSystem>(); }
  // A library folder holding these files (empty contents: the engine only names them).
  void Library(const std::vector<std::string>& files) {
    for (const std::string& f : files) dir.Write("sounds/" + f, "");
    audio().SetLibrary(dir.path() / "sounds");
  }

  engine::World world;
  std::shared_ptr<engine::MemorySink> log = std::make_shared<engine::MemorySink>();
  testing_support::TempDir dir;
  std::vector<std::string> seen;
  std::vector<fs::path> paths;
};

TEST_F(AudioTest, ClipsAreTheFolderSoundFilesByStem) {
  dir.Write("outside/secret.wav", "");
  fs::create_directories(dir.path() / "sounds");
  fs::create_symlink(dir.path() / "outside/secret.wav", dir.path() / "sounds/linked.wav");
  Library({"gate_plus.wav", "music_run.ogg", "README.txt", "sub/nested.wav"});
  EXPECT_EQ(audio().clipNames(), (std::vector<std::string>{"gate_plus", "music_run"}));
  ASSERT_NE(audio().FindClip("gate_plus"), nullptr);
  EXPECT_EQ(audio().FindClip("gate_plus")->path, dir.path() / "sounds/gate_plus.wav");
  EXPECT_EQ(audio().FindClip("linked"), nullptr) << "a link may lead out of the data folder";

  EXPECT_TRUE(audio().Play("gate_plus"));
  audio().PlayMusic("music_run");
  EXPECT_EQ(seen, (std::vector<std::string>{"E:gate_plus", "M:music_run"}));
  EXPECT_EQ(paths, (std::vector<fs::path>{dir.path() / "sounds/gate_plus.wav", dir.path() / "sounds/music_run.ogg"}));
}

TEST_F(AudioTest, AMissingClipIsOneLineAndStartsNothing) {
  Library({"coin.wav"});
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(audio().Play("coni"));
    world.Frame(1.0f / 60.0f);
  }
  audio().PlayMusic("no_music");
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(log->Count("sound: no clip \"coni\""), 1u);
  EXPECT_EQ(log->Count("sound: no clip \"no_music\""), 1u);
  EXPECT_EQ(log->lines().size(), 2u);
  EXPECT_EQ(audio().music(), "");

  // A missing folder is one line too, and then every clip is missing.
  audio().SetLibrary(dir.path() / "nowhere");
  EXPECT_FALSE(audio().Play("coin"));
  EXPECT_EQ(log->lines().size(), 4u);
}

TEST_F(AudioTest, EffectsOffStartNothingAndStopWhatRings) {
  Library({"coin.wav", "win.wav", "music_run.wav"});
  audio().PlayMusic("music_run");
  audio().SetEffectsOn(false);
  EXPECT_FALSE(audio().Play("coin"));
  EXPECT_FALSE(audio().Play("win"));
  world.Frame(1.0f / 60.0f);
  audio().SetEffectsOn(true);
  EXPECT_TRUE(audio().Play("win"));
  // Music is a switch of its own: effects going off left it playing.
  EXPECT_EQ(seen, (std::vector<std::string>{"M:music_run", "stop effects", "E:win"}));
}

TEST_F(AudioTest, MusicOffStopsTheLoopAndOnResumesTheOneAskedForMeanwhile) {
  Library({"music_run.wav", "music_city.wav"});
  audio().PlayMusic("music_run");
  audio().PlayMusic("music_run");  // already playing: no restart
  audio().SetMusicOn(false);
  audio().PlayMusic("music_city");  // asked for while off: silent, remembered
  EXPECT_EQ(audio().music(), "music_city");
  audio().SetMusicOn(true);
  audio().StopMusic();
  audio().SetMusicOn(false);  // nothing is playing: nothing to stop
  audio().SetMusicOn(true);   // and nothing asked for: nothing starts
  EXPECT_EQ(seen, (std::vector<std::string>{"M:music_run", "stop music", "M:music_city", "stop music"}));
}

TEST_F(AudioTest, AClipStartsOnceAFrameAndNotAgainWithinItsInterval) {
  Library({"gate_minus.wav", "coin.wav"});
  // Ten figures dying in one frame are one sound.
  int started = 0;
  for (int i = 0; i < 10; ++i) started += audio().Play("gate_minus") ? 1 : 0;
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(audio().Play("coin")) << "another clip is not held back";
  world.Frame(1.0f / 60.0f);
  EXPECT_TRUE(audio().Play("gate_minus"));

  engine::SoundOptions gap;
  gap.minInterval = 0.1f;
  gap.pitch = 1.5f;
  world.Frame(1.0f / 60.0f);
  started = 0;
  for (int frame = 0; frame < 30; ++frame) {  // half a second
    started += audio().Play("coin", gap) ? 1 : 0;
    world.Frame(1.0f / 60.0f);
  }
  EXPECT_GE(started, 4);
  EXPECT_LE(started, 5);
}

TEST_F(AudioTest, WithoutALibraryEveryNamePlaysWithoutAFile) {
  EXPECT_TRUE(audio().Play("anything"));
  EXPECT_EQ(seen, (std::vector<std::string>{"E:anything"}));
  EXPECT_EQ(paths, (std::vector<fs::path>{fs::path()}));
  EXPECT_TRUE(log->lines().empty());
}

// A button that switches effects: the tap sound follows the bindings.
class EffectsSwitch : public engine::Component {
 public:
  ENGINE_COMPONENT(EffectsSwitch)
  static void Describe(engine::TypeBuilder<EffectsSwitch>& t) { t.Operation("Flip", &EffectsSwitch::Flip); }
  void Flip() { engine::Audio::SetEffectsOn(!engine::Audio::EffectsOn()); }
};

TEST_F(AudioTest, AButtonTapSoundsAfterItsBindings) {
  engine::RegisterSystemsComponents(world.registry());
  world.registry().Register<EffectsSwitch>();
  Library({"tap.wav"});
  engine::GameObject* g = world.CreateObject("Switch");
  g->AddComponent<EffectsSwitch>();
  auto* button = g->AddComponent<engine::Button>();
  button->onClick = {"EffectsSwitch.Flip"};
  button->Click();  // no button sound named yet
  world.Frame(1.0f / 60.0f);
  audio().SetButtonSound("tap");
  button->Click();  // on again: the tap confirms
  world.Frame(1.0f / 60.0f);
  button->Click();  // off: silent
  EXPECT_EQ(seen, (std::vector<std::string>{"stop effects", "E:tap", "stop effects"}));
}

}  // namespace
