#include "data/format/field_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace wrenlow {
namespace {

using Text = FieldText<8>;

// Every way of setting a value, to every length around the inline width and from every earlier length:
// the text read back is the text set, with its terminating zero.
TEST(FieldTextTest, HoldsAnyTextAcrossTheInlineWidth) {
  const std::vector<std::string> texts = {"", "a", "seven..", "eight...", "nine.....", std::string(300, 'x')};
  for (const std::string& before : texts) {
    for (const std::string& after : texts) {
      SCOPED_TRACE("from " + std::to_string(before.size()) + " to " + std::to_string(after.size()));
      Text t = before;
      t = after;
      EXPECT_EQ(t, after);
      EXPECT_EQ(t.size(), after.size());
      EXPECT_EQ(t.c_str()[t.size()], '\0');
      EXPECT_EQ(std::string(t), after);

      Text copy = t;  // a copy owns its own text
      t = "other";
      EXPECT_EQ(copy, after);

      Text moved = std::move(copy);
      EXPECT_EQ(moved, after);
      EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from value is empty
      Text resized = after;
      resized.resize(after.size() / 2);
      EXPECT_EQ(resized, after.substr(0, after.size() / 2));
      resized.resize(after.size() + 2, '.');
      EXPECT_EQ(resized,
                after.substr(0, after.size() / 2) + std::string(after.size() + 2 - after.size() / 2, '.'));

      Text target = before;
      target = std::move(moved);
      EXPECT_EQ(target, after);
    }
  }
}

// A value set from a part of itself (inline, and on the heap going back inline) keeps the right bytes.
TEST(FieldTextTest, TakesAPartOfItself) {
  Text t = "abcdefgh";
  t = std::string_view(t).substr(2, 3);
  EXPECT_EQ(t, "cde");
  t = "abcdefgh";
  t = std::string_view(t);
  EXPECT_EQ(t, "abcdefgh");

  Text long_text = "0123456789abcdef";
  long_text = std::string_view(long_text).substr(10, 4);
  EXPECT_EQ(long_text, "abcd");
  long_text = "0123456789abcdef";
  long_text = std::string_view(long_text).substr(1, 12);
  EXPECT_EQ(long_text, "123456789abc");
}

TEST(FieldTextTest, ComparesAndJoinsLikeAString) {
  const Text a = "Smith", b = "Smyth";
  const FieldText<20> wide = "Smith";
  const std::string s = "Smith";
  EXPECT_TRUE(a == "Smith");
  EXPECT_TRUE("Smith" == a);
  EXPECT_TRUE(a == s);
  EXPECT_TRUE(a == wide);
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(b > s);
  EXPECT_EQ(a + " " + b, "Smith Smyth");
  EXPECT_EQ(s + a, "SmithSmith");
  EXPECT_EQ(a + wide, "SmithSmith");
  EXPECT_EQ('[' + a + ']', "[Smith]");
  EXPECT_EQ(a.substr(1, 2), "mi");
  EXPECT_EQ(a.find("th"), 3u);
  EXPECT_EQ(Text("ab   ").find_last_not_of(' '), 1u);
  EXPECT_EQ(Text("   ").find_first_not_of(' '), Text::npos);
}

}  // namespace
}  // namespace wrenlow
