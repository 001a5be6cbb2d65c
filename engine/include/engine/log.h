#pragma once
// Plain-text diagnostic lines. Game lines go through engine::Log and reach every sink of the
// current world's Logger (stderr when no world exists).
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Write(std::string_view line) = 0;
};

class StderrSink final : public LogSink {
 public:
  void Write(std::string_view line) override;
};

class FileSink final : public LogSink {
 public:
  explicit FileSink(const std::string& path, bool append = true);
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  bool ok() const { return file_ != nullptr; }
  void Write(std::string_view line) override;

 private:
  std::FILE* file_ = nullptr;
};

// Keeps every line; for tests.
class MemorySink final : public LogSink {
 public:
  void Write(std::string_view line) override { lines_.emplace_back(line); }
  const std::vector<std::string>& lines() const { return lines_; }
  bool Contains(std::string_view line) const;  // an exact line
  size_t Count(std::string_view line) const;
  void Clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
};

class Logger {
 public:
  Logger();  // starts with one stderr sink
  void AddSink(std::shared_ptr<LogSink> sink);
  void RemoveSink(const LogSink* sink);
  void ClearSinks();
  void Write(std::string_view line);
  // Faults in data, saves and settings: written to every sink, and also to the warning sinks
  // (standard error in the app), so a bad file is reported even when the log goes only to a trace.
  void AddWarningSink(std::shared_ptr<LogSink> sink);
  void WriteWarning(std::string_view line);

 private:
  std::vector<std::shared_ptr<LogSink>> sinks_;
  std::vector<std::shared_ptr<LogSink>> warningSinks_;
};

void Log(std::string_view line);
// A one-line fault report (bad file, failed save): the log plus the warning sinks.
void Warn(std::string_view line);

}  // namespace engine
