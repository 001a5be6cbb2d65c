#include "support/game_fixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace testing_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "stackmen-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

void TempDir::Write(const std::string& rel, const std::string& text) const {
  const auto file = path_ / rel;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

GameFixture::GameFixture(app::GameOptions options) : options_(std::move(options)) {
  if (options_.saveDir.empty()) options_.saveDir = save_.path();
  if (options_.dataDir.empty()) options_.dataDir = STACKMEN_DATA_DIR;
}

GameFixture::~GameFixture() { runtime_.reset(); }

void GameFixture::Boot() {
  runtime_ = std::make_unique<app::GameRuntime>();
  trace_ = std::make_unique<app::Trace>(traceText_);
  runtime_->AttachTrace(trace_.get());
  std::string error;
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
