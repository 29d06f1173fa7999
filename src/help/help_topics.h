// The help topics: a fixed block of text and a window title for each help topic number, built into the
// program. Texts are UTF-8, lines separated by carriage returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wrenlow::help {

struct HelpTopic {
  std::string title;  // the help window's title
  std::string text;   // empty for a number without a topic
};

// The topic `number`: 1, 2, 4 to 7 and 11 to 17 have one; any other number gives "Help" and no text.
HelpTopic HelpTopicFor(int64_t number);

// The character codes of the International Characters topic (14), column after column: the 39 codes of
// the first chart (typed with three digits, shown with their code page 437 characters) and the 111 of
// the extended chart (typed with four digits, shown with their Windows-1252 characters).
std::vector<int> KeypadChartCodes();
std::vector<int> ExtendedChartCodes();
// The character `code` gives in `code_page` (437 or 1252), as UTF-8.
std::string ChartCharacter(int code, int code_page);

}  // namespace wrenlow::help
