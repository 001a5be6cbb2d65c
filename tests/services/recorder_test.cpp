/*
 * Checks what a MemoryRecorder holds after calls made through the static Orvex functions and
 * through the services of a Services object, and which Services those static calls reach. The
 * recording tests attach a recorder with SetRecorder, make their calls and compare the events,
 * dumped as JSON, with exact lines. The later tests nest or destroy Services in different orders,
 * because the static entry points find their target through Services::Current(), which is shared
 * state. The death test can therefore only run when no Services is left over from another test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/services.h"

namespace {

using services::MemoryRecorder;
using services::Orvex;
using services::Params;
using services::Services;

// The comparison is on dumped text, so the order of events, the order of keys and the way numbers
// are printed are all part of what is checked.
std::vector<std::string> TraceLines(const MemoryRecorder& recorder) {
  std::vector<std::string> lines;
  for (const auto& event : recorder.events()) lines.push_back(services::TraceLine(event).dump());
  return lines;
}

TEST(Params, ChainsAndKeepsInsertionOrder) {
  // Setting "zeta" again replaces its value in place: 1 becomes 4 at index 0, so the size stays 3
  // and the order is still zeta, alpha, mid.
  Params p = Params::New().Set("zeta", 1).Set("alpha", 2).Set("mid", -3).Set("zeta", 4);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p.entries()[0], (std::pair<std::string, int32_t>{"zeta", 4}));
  EXPECT_EQ(p.entries()[1].first, "alpha");
  EXPECT_EQ(p.entries()[2].first, "mid");
  EXPECT_EQ(p.ToJson().dump(), R"({"zeta":4,"alpha":2,"mid":-3})");
  EXPECT_EQ(p.Get("mid"), -3);
  EXPECT_EQ(p.Get("none"), std::nullopt);
}

TEST(Recorder, PublisherCallsAsTraceLines) {
  Services s;
  MemoryRecorder recorder;
  s.SetRecorder(&recorder);
  Orvex::LevelStarted(3);
  Orvex::LevelCompleted(3, Params::New());
  Orvex::LevelFailed(4);
  Orvex::Event("lucky_wheel_claimed", 13, Params::New().Set("rw_earned_money", 840).Set("b", 1));
  // 3000000000 is above 2147483647, so this line also shows that the final amount is not squeezed
  // into 32 signed bits.
  Orvex::Transaction("money", 5, 120, 3000000000, "level_complete_money");
  EXPECT_EQ(TraceLines(recorder),
            (std::vector<std::string>{
                R"({"type":"analytics","call":"LevelStarted","level":3,"params":{}})",
                R"({"type":"analytics","call":"LevelCompleted","level":3,"params":{}})",
                R"({"type":"analytics","call":"LevelFailed","level":4,"params":{}})",
                R"({"type":"analytics","call":"Event","name":"lucky_wheel_claimed","level":13,"params":{"rw_earned_money":840,"b":1}})",
                R"({"type":"analytics","call":"Transaction","name":"money","level":5,"amount":120,"finalAmount":3000000000,"source":"level_complete_money"})",
            }));
}

TEST(Recorder, ServiceCallsAsTraceLines) {
  Services s;
  MemoryRecorder recorder;
  s.SetRecorder(&recorder);
  s.attribution().TrackEvent(services::AdjustEvent("k7tq2m"));
  s.analytics().LogEvent("ad_impression", {{"ad_platform", "ironSource"}, {"value", 2.0}, {"count", int64_t{7}}});
  s.ads().init("7ac93d05e");
  s.ads().showInterstitial();
  EXPECT_EQ(TraceLines(recorder),
            (std::vector<std::string>{
                R"({"type":"service","call":"TrackEvent","token":"k7tq2m"})",
                // A 64-bit float keeps its decimal point, so readers can tell it from an integer.
                R"({"type":"service","call":"LogEvent","name":"ad_impression","params":{"ad_platform":"ironSource","value":2.0,"count":7}})",
                R"({"type":"service","call":"init","appKey":"7ac93d05e"})",
                R"({"type":"service","call":"showInterstitial","shown":true})",
            }));
  // Index 1 is the LogEvent call, after TrackEvent at 0. This checks the stored JSON type and not
  // just its printed form.
  EXPECT_TRUE(recorder.events()[1].args["params"]["value"].is_number_float());
}

TEST(Recorder, CallsGoToTheNewestLiveServices) {
  Services outer;
  MemoryRecorder outerRecorder;
  outer.SetRecorder(&outerRecorder);
  {
    Services inner;
    MemoryRecorder innerRecorder;
    inner.SetRecorder(&innerRecorder);
    EXPECT_EQ(&Services::Current(), &inner);
    EXPECT_EQ(&services::TavrinAdvertisementManager::Instance(), &inner.ads());
    Orvex::LevelStarted(1);
    EXPECT_EQ(innerRecorder.Count("LevelStarted"), 1u);
  }
  // inner was destroyed at the closing brace, so the call goes to outer again. A count of 1 also
  // shows that the call for level 1 did not reach the outer recorder.
  Orvex::LevelStarted(2);
  EXPECT_EQ(outerRecorder.Count("LevelStarted"), 1u);
}

TEST(Recorder, OutOfOrderDestructionKeepsTheChain) {
  auto first = std::make_unique<Services>();
  auto second = std::make_unique<Services>();
  auto third = std::make_unique<Services>();
  // The middle of three goes first. It is not the current one, so third stays current; once third
  // goes too, the dead second must be passed over to reach first.
  second.reset();
  EXPECT_EQ(&Services::Current(), third.get());
  third.reset();
  EXPECT_EQ(&Services::Current(), first.get());
  first.reset();
  EXPECT_FALSE(Services::HasCurrent());
}

// Game code reaching a service with no Services made is a fault of the caller, never served by a
// stand-in that would swallow its calls unrecorded.
TEST(RecorderDeathTest, NoServicesIsAProgrammingError) {
  // A Services left alive would take the calls below, and neither would die. EXPECT_DEATH runs its
  // statement in a child process, so the second check still runs after the first.
  ASSERT_FALSE(Services::HasCurrent());
  EXPECT_DEATH(Orvex::LevelStarted(1), "services: no Services exists");
  EXPECT_DEATH(services::RemoteConfig::GetInstance(), "services: no Services exists");
}

}  // namespace
