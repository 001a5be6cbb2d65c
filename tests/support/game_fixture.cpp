/*
 * Runs a whole game inside a test and keeps its trace in a string stream, which the query methods
 * parse again on each call. The constructor only settles the folders; Boot() must come before
 * frames, input or runtime access, because it creates those objects.
 */
#include "support/game_fixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace testing_support {

GameFixture::GameFixture(app::GameOptions options) : options_(std::move(options)) {
  if (options_.saveDir.empty()) options_.saveDir = save_.path();
  if (options_.dataDir.empty()) options_.dataDir = STACKMEN_DATA_DIR;
}

// The runtime was given a raw pointer to the trace, so it goes first, while the trace and its
// stream still exist.
GameFixture::~GameFixture() { runtime_.reset(); }

void GameFixture::Boot() {
  runtime_ = std::make_unique<app::GameRuntime>();
  trace_ = std::make_unique<app::Trace>(traceText_);
  // Attached before Boot so that the trace is in place during start-up.
  runtime_->AttachTrace(trace_.get());
  std::string error;
  // A failed ASSERT leaves only this method, so input_ is still null when the caller goes on.
  ASSERT_TRUE(runtime_->Boot(options_, &error)) << error;
  input_ = std::make_shared<engine::ManualInputSource>();
  runtime_->AddInputSource(input_);
}

void GameFixture::Frames(int n, float dt) {
  for (int i = 0; i < n; ++i) runtime_->Frame(dt);
}

std::vector<nlohmann::json> GameFixture::TraceLines(const std::string& type, const std::string& call) const {
  std::vector<nlohmann::json> out;
  std::istringstream in(traceText_.str());
  std::string line;
  while (std::getline(in, line)) {
    nlohmann::json j = nlohmann::json::parse(line);
    // An empty filter lets every line through; a line without the key counts as having "".
    if (!type.empty() && j.value("type", "") != type) continue;
    if (!call.empty() && j.value("call", "") != call) continue;
    out.push_back(std::move(j));
  }
  return out;
}

size_t GameFixture::CountLog(const std::string& text) const {
  size_t n = 0;
  for (const auto& j : TraceLines("log"))
    if (j.value("text", "") == text) ++n;
  return n;
}

}  // namespace testing_support
