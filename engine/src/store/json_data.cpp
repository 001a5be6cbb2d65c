#include "engine/json_data.h"
#include "engine/text.h"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

namespace engine {

size_t JsonNestingDepth(std::string_view text) {
  size_t depth = 0;
  size_t deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

std::string JsonDepthFault(std::string_view text) {
  if (JsonNestingDepth(text) <= kMaxJsonDepth) return {};
  return "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
}

}  // namespace engine

namespace engine::json_detail {
namespace {

// Streams the text instead of building a tree, so deep nesting in ignored members costs no recursion.
class Reader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  Reader(std::span<Target> targets, std::string* error) : targets_(targets), error_(error) {}

  bool null() override { return Scalar(); }
  bool boolean(bool) override { return Scalar(); }
  bool number_integer(number_integer_t v) override { return Integer(v, std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override {
    const bool fits = v <= static_cast<number_unsigned_t>(std::numeric_limits<int64_t>::max());
    return Integer(fits ? static_cast<int64_t>(v) : std::numeric_limits<int64_t>::max(), std::to_string(v));
  }
  bool number_float(number_float_t, const string_t&) override { return Scalar(); }
  bool string(string_t&) override { return Scalar(); }
  bool binary(binary_t&) override { return Scalar(); }

  bool start_object(std::size_t) override { return Open(false); }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(true); }
  bool end_array() override { return Close(); }

  bool key(string_t& k) override {
    if (depth_ == 1) {
      const auto it = std::find_if(targets_.begin(), targets_.end(), [&](const Target& t) { return t.name == k; });
      current_ = it != targets_.end() ? &*it : nullptr;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    std::string what = ex.what();
    std::replace_if(what.begin(), what.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return Fail(what);
  }

 private:
  bool InTargetArray() const { return depth_ == 2 && inArray_; }

  bool Scalar() {
    if (depth_ == 0) return Fail("the text is not a JSON object");
    if (depth_ == 1 && current_ != nullptr) return NotIntArray();
    if (InTargetArray()) return Fail("member \"" + std::string(current_->name) + "\" holds a value that is not an integer");
    return true;  // inside an ignored member
  }

  bool Integer(int64_t v, const std::string& text) {
    if (!InTargetArray()) return Scalar();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
      return Fail("member \"" + std::string(current_->name) + "\" holds " + text + ", outside the 32-bit range");
    }
    current_->out->push_back(static_cast<int32_t>(v));
    return true;
  }

  bool Open(bool isArray) {
    if (depth_ == 0 && isArray) return Fail("the text is not a JSON object");
    if (depth_ == 1 && current_ != nullptr) {
      if (!isArray) return NotIntArray();
      // A repeated member replaces the earlier one.
      current_->out->clear();
      current_->seen = true;
      inArray_ = true;
    } else if (InTargetArray()) {
      return Fail("member \"" + std::string(current_->name) + "\" holds a value that is not an integer");
    }
    ++depth_;
    return true;
  }

  bool Close() {
    --depth_;
    if (depth_ == 1) {
      inArray_ = false;
      current_ = nullptr;
    }
    return true;
  }

  bool NotIntArray() { return Fail("member \"" + std::string(current_->name) + "\" is not an array of integers"); }

  bool Fail(std::string reason) {
    if (error_ != nullptr) *error_ = std::move(reason);
    return false;
  }

  std::span<Target> targets_;
  std::string* error_;
  Target* current_ = nullptr;
  int depth_ = 0;
  bool inArray_ = false;
};

}  // namespace

bool ReadIntArrays(std::string_view text, std::span<Target> targets, std::string* error) {
  for (Target& t : targets) {
    t.out->clear();
    t.seen = false;
  }
  Reader reader(targets, error);
  const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &reader);
  // The parser quotes the text it stopped at: keep the reason on one line.
  if (!ok && error != nullptr) *error = EscapeControls(*error);
  return ok;
}

}  // namespace engine::json_detail
