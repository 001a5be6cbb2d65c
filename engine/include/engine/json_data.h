#pragma once
// Fills plain data classes from JSON text by member name. Each member is an array of 32-bit integers.
//
//   struct LevelOptions {
//     std::vector<int32_t> uniqueLevels, recurringLevels;
//     static void DescribeJson(engine::JsonFields<LevelOptions>& f) {
//       f.IntArray("uniqueLevels", &LevelOptions::uniqueLevels);
//       f.IntArray("recurringLevels", &LevelOptions::recurringLevels);
//     }
//   };

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// Readers that build a JSON tree refuse text nested deeper than this: parsing, printing and freeing a
// tree recurse once per level, and a hostile file would overflow the stack.
inline constexpr size_t kMaxJsonDepth = 512;
// The deepest nesting of arrays and objects in the text (brackets inside strings do not count).
size_t JsonNestingDepth(std::string_view text);
// "nested deeper than 512 levels" when the text is too deep for a tree, else empty.
std::string JsonDepthFault(std::string_view text);

template <class T>
class JsonFields {
 public:
  struct Field {
    std::string_view name;
    std::vector<int32_t> T::*member;
  };
  void IntArray(std::string_view name, std::vector<int32_t> T::*member) { fields_.push_back({name, member}); }
  const std::vector<Field>& fields() const { return fields_; }

 private:
  std::vector<Field> fields_;
};

namespace json_detail {
struct Target {
  std::string_view name;
  std::vector<int32_t>* out = nullptr;
  bool seen = false;
};
// Fills the targets from the text; false with a one-line reason on bad syntax or wrong member types.
bool ReadIntArrays(std::string_view text, std::span<Target> targets, std::string* error);
}  // namespace json_detail

// Replaces `out` by a fresh T filled from the text: a member that is absent leaves its field empty
// (and is named in `missing` when given); unknown members are ignored. On failure `out` is untouched,
// so the caller can fall back to its default text.
template <class T>
bool ReadJsonInto(std::string_view text, T& out, std::string* error = nullptr,
                  std::vector<std::string>* missing = nullptr) {
  static const JsonFields<T> described = [] {
    JsonFields<T> f;
    T::DescribeJson(f);
    return f;
  }();
  T parsed{};
  std::vector<json_detail::Target> targets;
  targets.reserve(described.fields().size());
  for (const auto& field : described.fields()) targets.push_back({field.name, &(parsed.*field.member), false});
  if (!json_detail::ReadIntArrays(text, targets, error)) return false;
  if (missing != nullptr) {
    missing->clear();
    for (const auto& t : targets) {
      if (!t.seen) missing->emplace_back(t.name);
    }
  }
  out = std::move(parsed);
  return true;
}

}  // namespace engine
