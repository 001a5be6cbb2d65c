/*
 * Checks how engine::ReadJsonInto fills a struct's integer lists from JSON text, guided by the
 * fields that the struct's static DescribeJson registers. On success the target is replaced as a
 * whole and absent members can be reported by name; on failure it keeps its old contents and the
 * error text says why. Each test builds its own target, so they can run in any order.
 */
#include "engine/json_data.h"

#include <gtest/gtest.h>

namespace {

using Ints = std::vector<int32_t>;

// The strings given to IntArray are the member names looked up in the text. The plain int is
// deliberately not registered, so it shows what a read does to fields that JSON knows nothing
// about.
struct Levels {
  Ints uniqueLevels;
  Ints recurringLevels;
  int untouchedByJson = 5;
  static void DescribeJson(engine::JsonFields<Levels>& f) {
    f.IntArray("uniqueLevels", &Levels::uniqueLevels);
    f.IntArray("recurringLevels", &Levels::recurringLevels);
  }
};

struct Ai {
  Ints AI_Atk_lvl;
  Ints AI_Def_lvl;
  Ints AI_Count;
  static void DescribeJson(engine::JsonFields<Ai>& f) {
    f.IntArray("AI_Atk_lvl", &Ai::AI_Atk_lvl);
    f.IntArray("AI_Def_lvl", &Ai::AI_Def_lvl);
    f.IntArray("AI_Count", &Ai::AI_Count);
  }
};

TEST(JsonData, ReadsTheShippedDefaultTexts) {
  Levels levels;
  std::string error;
  ASSERT_TRUE(engine::ReadJsonInto(
      R"({"uniqueLevels":[1,2,3,4,5,6,7,8,9,10,11,12],"recurringLevels":[4,5,6,7,8,9,10,11,12]})", levels, &error))
      << error;
  EXPECT_EQ(levels.uniqueLevels, (Ints{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(levels.recurringLevels, (Ints{4, 5, 6, 7, 8, 9, 10, 11, 12}));

  Ai ai;
  // The old entry must be gone afterwards, which proves that the reader clears the list instead of
  // only adding to it.
  std::vector<std::string> missing{"stale"};
  ASSERT_TRUE(engine::ReadJsonInto(
      R"({"AI_Atk_lvl":[1,1,1,1,1,2,3,3,3,4,4,4,3,4,5,3,3],"AI_Def_lvl":[1,1,1,1,2,2,3,3,3,3,2,4,2,4,4,3,2],)"
      R"("AI_Count":[8,15,15,16,17,13,21,23,21,22,16,13,14,23,17,19,15]})",
      ai, &error, &missing))
      << error;
  EXPECT_EQ(ai.AI_Atk_lvl, (Ints{1, 1, 1, 1, 1, 2, 3, 3, 3, 4, 4, 4, 3, 4, 5, 3, 3}));
  EXPECT_EQ(ai.AI_Def_lvl, (Ints{1, 1, 1, 1, 2, 2, 3, 3, 3, 3, 2, 4, 2, 4, 4, 3, 2}));
  EXPECT_EQ(ai.AI_Count, (Ints{8, 15, 15, 16, 17, 13, 21, 23, 21, 22, 16, 13, 14, 23, 17, 19, 15}));
  EXPECT_TRUE(missing.empty());
}

TEST(JsonData, AbsentMemberLeavesItsFieldEmptyAndIsNamed) {
  Levels levels;
  levels.recurringLevels = {99};
  // Any value other than the default 5 would do: finding 5 again after the read shows that
  // unregistered fields are reset too.
  levels.untouchedByJson = 8;
  std::vector<std::string> missing;
  ASSERT_TRUE(engine::ReadJsonInto(R"({"uniqueLevels":[3,1]})", levels, nullptr, &missing));
  EXPECT_EQ(levels.uniqueLevels, (Ints{3, 1}));
  EXPECT_TRUE(levels.recurringLevels.empty());  // the result replaces the object as a whole
  EXPECT_EQ(levels.untouchedByJson, 5);
  EXPECT_EQ(missing, (std::vector<std::string>{"recurringLevels"}));
}

TEST(JsonData, UnknownMembersAreIgnoredHoweverDeep) {
  // A parser that recursed once per bracket could run out of stack at this depth, even though the
  // member is ignored. The text also hides a second uniqueLevels inside another object, where its
  // wrong type must not matter.
  std::string deep(200000, '[');
  deep += std::string(200000, ']');
  const std::string text = R"({"extra":)" + deep + R"(,"uniqueLevels":[7],"more":{"uniqueLevels":"no"},"n":1.5})";
  Levels levels;
  std::string error;
  ASSERT_TRUE(engine::ReadJsonInto(text, levels, &error)) << error;
  EXPECT_EQ(levels.uniqueLevels, (Ints{7}));
}

TEST(JsonData, RepeatedMemberKeepsTheLastOne) {
  Levels levels;
  // The later list replaces the earlier one; joining them would give 1, 2, 3.
  ASSERT_TRUE(engine::ReadJsonInto(R"({"uniqueLevels":[1,2],"uniqueLevels":[3]})", levels));
  EXPECT_EQ(levels.uniqueLevels, (Ints{3}));
}

TEST(JsonData, Int32LimitsAreAccepted) {
  Levels levels;
  ASSERT_TRUE(engine::ReadJsonInto(R"({"uniqueLevels":[2147483647,-2147483648,0,-1]})", levels));
  // The literal 2147483648 is too big for a 32-bit int and takes a wider type, but the negated
  // constant fits int32_t, so the braces accept it.
  EXPECT_EQ(levels.uniqueLevels, (Ints{2147483647, -2147483648, 0, -1}));
}

TEST(JsonData, BadTextFailsWithOneLineAndLeavesTheTarget) {
  // The cases run from broken syntax through a root that is no object and members that are no
  // array to unfit elements. Whole numbers written as 1.0 or 1e3 are refused as well. 4294967297
  // would become 1 if cut to 32 bits, and 18446744073709551616 is 2 to the 64th, too large even
  // for an unsigned 64-bit integer.
  const char* const cases[] = {
      "",
      "{",
      R"({"uniqueLevels":[1,2,]})",
      R"({"uniqueLevels":[1]} trailing)",
      "[1,2,3]",
      "12",
      R"("text")",
      R"({"uniqueLevels":5})",
      R"({"uniqueLevels":{"a":1}})",
      R"({"uniqueLevels":"1,2"})",
      R"({"uniqueLevels":null})",
      R"({"uniqueLevels":[1,2.5]})",
      R"({"uniqueLevels":[1.0]})",
      R"({"uniqueLevels":["3"]})",
      R"({"uniqueLevels":[[3]]})",
      R"({"uniqueLevels":[true]})",
      R"({"uniqueLevels":[null]})",
      R"({"uniqueLevels":[2147483648]})",
      R"({"uniqueLevels":[-2147483649]})",
      R"({"uniqueLevels":[4294967297]})",
      R"({"uniqueLevels":[18446744073709551616]})",
      R"({"uniqueLevels":[1e3]})",
      "{\"uniqueLevels\":[1]\n,\n\"recurringLevels\":[1,\nx]}",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    Levels levels;
    // A list such as [1,2.5] fails after a good element, so finding 42 again shows that no partial
    // result reached the target.
    levels.uniqueLevels = {42};
    std::string error;
    EXPECT_FALSE(engine::ReadJsonInto(text, levels, &error));
    EXPECT_FALSE(error.empty());
    // The last case has line breaks of its own, which must not find their way into the message.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(levels.uniqueLevels, (Ints{42}));
  }
}

TEST(JsonData, ErrorNamesTheMemberAndValue) {
  Levels levels;
  std::string error;
  // The first element is valid and 3000000000 exceeds the int32 maximum of 2147483647, so the
  // message has to point at the value that failed, not just at the list.
  ASSERT_FALSE(engine::ReadJsonInto(R"({"recurringLevels":[1,3000000000]})", levels, &error));
  EXPECT_NE(error.find("recurringLevels"), std::string::npos) << error;
  EXPECT_NE(error.find("3000000000"), std::string::npos) << error;
}

}  // namespace
