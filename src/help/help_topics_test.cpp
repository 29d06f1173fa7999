// The help topics, the two character charts, the release notes and the maker's links.
#include "help/help_topics.h"

#include <gtest/gtest.h>

#include <sstream>

#include "help/maker_links.h"
#include "help/release_notes.h"

namespace wrenlow::help {
namespace {

// Splits at carriage returns and keeps empty lines. getline gives nothing after a final separator,
// so the last, empty line is added by hand: "a\r" gives "a" and "". An empty text gives no lines
// at all.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line, '\r')) out.push_back(line);
  if (!text.empty() && text.back() == '\r') out.push_back("");
  return out;
}

// Checks both sides of the topic switch: the numbers that have a topic, and numbers below, between
// and above them that have none.
TEST(HelpTopics, EachNumberHasItsTitleAndOthersAnEmptyHelp) {
  const std::pair<int64_t, const char*> titled[] = {
      {1, "Help"},
      {2, "Help - Where To Start"},
      {4, "Help - Edit Current Selection - 'Parents' Tab"},
      {5, "Help - Edit Current Selection - 'Children' Tab"},
      {6, "Help - Edit Current Selection - 'Census' Tab"},
      {7, "Help - Tree View"},
      {11, "Help - Pedigree Page View"},
      {12, "Help - User Preferences"},
      {13, "Help - Children Reorder"},
      {14, "Help - Special Characters"},
      {15, "Help - Full Search"},
      {16, "Help - Pedigree Chart generator"},
      {17, "Help - Connect/Disconnect Child and Parents"},
  };
  for (const auto& [n, title] : titled) {
    // Adds the topic number to the message of a failed check, which would otherwise not tell the
    // turns of the loop apart.
    SCOPED_TRACE(n);
    const HelpTopic t = HelpTopicFor(n);
    EXPECT_EQ(t.title, title);
    EXPECT_FALSE(t.text.empty());
    EXPECT_EQ(t.text.find('\n'), std::string::npos);  // lines end with carriage returns only
  }
  // 3 and 8 to 10 are the gaps inside the numbering, 18 the first number past its end. Topic 1
  // shares the title "Help", so the check for the empty text is the one that tells them apart.
  for (int64_t n : {0, 3, 8, 9, 10, 18, 99, -1}) {
    SCOPED_TRACE(n);
    const HelpTopic t = HelpTopicFor(n);
    EXPECT_EQ(t.title, "Help");
    EXPECT_EQ(t.text, "");
  }
}

TEST(HelpTopics, TopicsSpeakOfWhatTheirWindowsDo) {
  // A few facts a reader relies on, one per topic.
  const std::pair<int64_t, const char*> facts[] = {
      {1, "Restore from Backup"},
      {1, "experimental"},
      {1, "Export GEDCOM writes the whole family tree"},
      {1, "GEDCOM 7.0"},
      {1, "Import GEDCOM makes a new family tree"},
      {1, "import-report.txt"},
      {2, "2n + 1"},
      {4, "Close Window"},
      {5, "Sort Children"},
      {6, "first six (oldest) census returns"},
      {7, "Refresh"},
      {11, "PedigreeBg.jpg"},
      {11, "640 x 480"},
      {12, "fixed-width"},
      {12, "Default Values"},
      {13, "up and down arrows"},
      {15, "record number"},
      {16, "lopsided"},
      {17, "cannot be set back to 0"},
  };
  // The phrases are compared letter for letter, so rewording a help text can fail here although
  // its meaning is the same. Topic 14 is not in the table; its lines have a test of their own
  // below.
  for (const auto& [n, fact] : facts) {
    EXPECT_NE(HelpTopicFor(n).text.find(fact), std::string::npos) << n << ": " << fact;
  }
  EXPECT_EQ(HelpTopicFor(1).text.find("later version"), std::string::npos);
}

// Pins the order of the codes as well as their number, because the position in the list decides
// the place in the chart.
TEST(CharacterCharts, HoldThirtyNineAndOneHundredElevenCodes) {
  const std::vector<int> keypad = KeypadChartCodes();
  // ASSERT and not EXPECT, since the indexes below would reach outside a shorter list.
  ASSERT_EQ(keypad.size(), 39u);
  EXPECT_EQ(keypad.front(), 128);
  // The first 27 codes run on from 128, so index 12 holds 128 + 12 = 140, the last of 13 rows.
  // Index 27 is the first one after the jump to 160.
  EXPECT_EQ(keypad[12], 140);  // the first column ends
  EXPECT_EQ(keypad[13], 141);
  EXPECT_EQ(keypad[25], 153);  // the second column ends
  EXPECT_EQ(keypad[26], 154);
  EXPECT_EQ(keypad[27], 160);
  EXPECT_EQ(keypad.back(), 225);
  const std::vector<int> extended = ExtendedChartCodes();
  ASSERT_EQ(extended.size(), 111u);
  const std::vector<int> first_column(extended.begin(), extended.begin() + 37);
  // The first column is compared whole because it has gaps and holds 128 out of numeric order. The
  // other two are plain runs, so the checks below look at their ends: index 73 is 182 + 36 = 218.
  EXPECT_EQ(first_column, (std::vector<int>{131, 134, 135, 136, 138, 140, 142, 145, 146, 147, 148, 149, 150,
                                            151, 152, 153, 154, 155, 156, 158, 159, 128, 162, 163, 164, 165,
                                            167, 169, 170, 171, 174, 176, 177, 178, 179, 180, 181}));
  EXPECT_EQ(extended[37], 182);
  EXPECT_EQ(extended[73], 218);
  EXPECT_EQ(extended[74], 219);
  EXPECT_EQ(extended.back(), 255);
}

TEST(CharacterCharts, CharactersComeFromTheirCodePages) {
  struct Case {
    int code, page;
    const char* character;
  };
  // 128 occurs with both code pages and has to give two different characters, which shows that the
  // page is really used. The rest takes in the ends of the code runs and the codes that stand
  // alone, such as 225.
  const Case cases[] = {
      {128, 437, "\u00C7"},  {129, 437, "\u00FC"},  {154, 437, "\u00DC"},  {160, 437, "\u00E1"},
      {168, 437, "\u00BF"},  {174, 437, "\u00AB"},  {175, 437, "\u00BB"},  {225, 437, "\u00DF"},
      {128, 1252, "\u20AC"}, {131, 1252, "\u0192"}, {140, 1252, "\u0152"}, {153, 1252, "\u2122"},
      {159, 1252, "\u0178"}, {169, 1252, "\u00A9"}, {218, 1252, "\u00DA"}, {255, 1252, "\u00FF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChartCharacter(c.code, c.page), c.character) << c.code << " in " << c.page;
  }
}

// Compares whole rows, and with them the padding, the two spaces inside a pair, the five between
// pairs and the order down the columns.
TEST(CharacterCharts, TopicFourteenLaysTheChartsOutInRowsOfThreePairs) {
  const std::vector<std::string> lines = SplitLines(HelpTopicFor(14).text);
  // Three lines of introduction, 13 chart rows, two empty lines, two lines, 37 chart rows.
  ASSERT_EQ(lines.size(), 3u + 13u + 2u + 2u + 37u);
  EXPECT_NE(lines[2].find("Alt"), std::string::npos);
  EXPECT_EQ(lines[3], "128  \u00C7     141  \u00EC     154  \u00DC");
  EXPECT_EQ(lines[4], "129  \u00FC     142  \u00C4     160  \u00E1");
  EXPECT_EQ(lines[15], "140  \u00EE     153  \u00D6     225  \u00DF");
  EXPECT_EQ(lines[16], "");
  EXPECT_EQ(lines[17], "");
  EXPECT_NE(lines[19].find("four digits"), std::string::npos);
  EXPECT_EQ(lines[20], "0131  \u0192     0182  \u00B6     0219  \u00DB");
  EXPECT_EQ(lines[41], "0128  \u20AC     0203  \u00CB     0240  \u00F0");
  EXPECT_EQ(lines.back(), "0181  \u00B5     0218  \u00DA     0255  \u00FF");
}

// The order is tested by positions in the text: each search starts where the one before it ended,
// or its result is compared with an earlier position.
TEST(ReleaseNotes, FollowTheirOrderFromHeadingToFiles) {
  const std::string text = ReleaseNotesText();
  const std::vector<std::string> lines = SplitLines(text);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("Wrenlow"), std::string::npos);
  EXPECT_NE(text.find("alpha build 70"), std::string::npos);
  // The two checks together say that the longest run of equal signs is exactly 28.
  EXPECT_NE(text.find(std::string(28, '=')), std::string::npos);
  EXPECT_EQ(text.find(std::string(29, '=')), std::string::npos);
  // The build history, newest first, each build followed by its changes and an empty line.
  size_t at = text.find("current build");
  ASSERT_NE(at, std::string::npos);
  for (int b = 70; b >= 54; --b) {
    // The carriage returns on both sides make the heading a line of its own, so a mention of a
    // build within a sentence does not count.
    const size_t next = text.find("\rBuild " + std::to_string(b) + "\r", at);
    ASSERT_NE(next, std::string::npos) << b;
    // Steps over the leading carriage return only. The one that closes this heading stays in reach
    // of the next search, and a build out of order would not be found, because the search never
    // goes back.
    at = next + 1;
  }
  EXPECT_EQ(text.find("Build 53"), std::string::npos);
  // Finds the first mention in the whole text, so the file name must not occur before the heading
  // of build 54.
  const size_t files = text.find("userprefs.dbf");
  EXPECT_GT(files, at);
  EXPECT_GT(text.find("Splash.jpg"), files);
  EXPECT_GT(text.find("PedigreeBg.jpg"), files);
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST(MakerLinks, TheUpdatePageCarriesVersionAndBuild) {
  const std::string site = MakerSite();
  ASSERT_FALSE(site.empty());
  // The address below is the site with the page name put straight after it, so the site has to
  // bring the slash.
  EXPECT_EQ(site.back(), '/');
  EXPECT_EQ(UpdatePageAddress(), site + "wrenlow/update.asp?v=2&i=00&b=70");
  EXPECT_NE(MakerMail().find('@'), std::string::npos);
  const Prompt p = MailFailedPrompt(MakerMail());
  EXPECT_EQ(p.icon, PromptIcon::kStop);
  // The address stands on a line of its own at the end of the message.
  EXPECT_EQ(p.lines.back(), MakerMail());
}

}  // namespace
}  // namespace wrenlow::help
