/*
 * Passes log lines to sinks, through the current world's logger when there is one and straight to
 * standard error when there is not. Ordinary lines go to sinks_; warnings go there too and then to
 * warningSinks_ as well.
 */
#include "engine/log.h"

#include <algorithm>

#include "engine/world.h"

namespace engine {

void StderrSink::Write(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
}

// If the file can't be opened, file_ is null and later writes do nothing.
FileSink::FileSink(const std::string& path, bool append) : file_(std::fopen(path.c_str(), append ? "a" : "w")) {}

FileSink::~FileSink() {
  if (file_) std::fclose(file_);
}

void FileSink::Write(std::string_view line) {
  if (!file_) return;
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);  // keep the log whole if the process dies
}

bool MemorySink::Contains(std::string_view line) const { return Count(line) > 0; }

size_t MemorySink::Count(std::string_view line) const {
  // Counts lines that are equal as a whole, so a fragment of a line does not match.
  return static_cast<size_t>(std::count(lines_.begin(), lines_.end(), line));
}

// Starts with a standard error sink, so lines show before any other sink is added.
Logger::Logger() { sinks_.push_back(std::make_shared<StderrSink>()); }

void Logger::AddSink(std::shared_ptr<LogSink> sink) {
  if (sink) sinks_.push_back(std::move(sink));
}

void Logger::RemoveSink(const LogSink* sink) {
  std::erase_if(sinks_, [sink](const std::shared_ptr<LogSink>& s) { return s.get() == sink; });
}

// Leaves warningSinks_ alone, so warnings still reach those sinks.
void Logger::ClearSinks() { sinks_.clear(); }

void Logger::Write(std::string_view line) {
  // A sink may add or remove sinks while writing; write to a snapshot.
  const auto snapshot = sinks_;
  for (const auto& s : snapshot) s->Write(line);
}

void Logger::AddWarningSink(std::shared_ptr<LogSink> sink) {
  if (sink) warningSinks_.push_back(std::move(sink));
}

void Logger::WriteWarning(std::string_view line) {
  Write(line);
  const auto snapshot = warningSinks_;
  for (const auto& s : snapshot) s->Write(line);
}

void Warn(std::string_view line) {
  if (World::HasCurrent()) {
    World::Current().log().WriteWarning(line);
  } else {
    StderrSink().Write(line);
  }
}

void Log(std::string_view line) {
  if (World::HasCurrent()) {
    World::Current().log().Write(line);
  } else {
    StderrSink().Write(line);
  }
}

}  // namespace engine
