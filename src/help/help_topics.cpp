/*
 * Holds the help texts as functions that each build one topic, and a switch that picks the topic
 * by its number. Nothing is cached: each request builds the text of that one topic and returns it
 * by value. The plain topics are lists of lines joined with carriage returns; the character topic
 * also lays out two charts, computed from code lists and converted character by character to
 * UTF-8. The code lists and the row counts given to the chart layout depend on each other and have
 * to be changed together.
 */
#include "help/help_topics.h"

#include <string_view>

#include "data/format/code_page.h"

namespace wrenlow::help {

namespace {

// Joins the lines with carriage returns between them and none at the end, so a caller that adds
// more text has to add the separator itself. An empty string in the list makes an empty line:
// {"Help", "", "Every"} gives "Help\r\rEvery". In the lists below a line ends at a comma, while
// neighbouring literals without a comma form one long line; a lost comma would therefore run two
// lines together.
std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string out;
  // A flag rather than a test for an empty `out`, because an empty first line must still be
  // followed by its separator: {"", "a"} gives "\ra".
  bool first = true;
  for (std::string_view l : lines) {
    if (!first) out += '\r';
    out += l;
    first = false;
  }
  return out;
}

// Both ends are included: Range(160, 168) holds nine codes. The result is empty when `from` is
// greater than `to`.
std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int c = from; c <= to; ++c) v.push_back(c);
  return v;
}

// `more` must not be the vector `to` points to, since inserting a vector's own range into itself
// is undefined. A braced list at the call becomes a temporary vector.
void Append(std::vector<int>* to, const std::vector<int>& more) {
  to->insert(to->end(), more.begin(), more.end());
}

// Fills up with zeros on the left: "131" becomes "0131" at width 4. A string already that long or
// longer comes back unchanged, never cut.
std::string Padded(std::string s, size_t width) {
  while (s.size() < width) s.insert(s.begin(), '0');
  return s;
}

// `codes` in `rows` rows of three code-and-character pairs, the columns filled top to bottom.
std::string Chart(const std::vector<int>& codes, size_t rows, size_t digits, int code_page) {
  // Only rows * 3 codes have a place; codes beyond that would be dropped without notice. The
  // callers pass a third of the list's size as `rows`, 13 for 39 codes and 37 for 111.
  std::string out;
  for (size_t r = 0; r < rows; ++r) {
    std::string line;
    for (size_t col = 0; col < 3; ++col) {
      // The text is written row by row while the codes run down the columns, so neighbours in a
      // row lie `rows` apart in the list. With 13 rows, row 0 takes the indexes 0, 13 and 26,
      // which are the codes 128, 141 and 154 of the keypad chart.
      const size_t i = col * rows + r;
      // A short last column leaves its lower rows without a pair. Leaving the loop is enough,
      // since a later column would only have a higher index.
      if (i >= codes.size()) break;
      // The gap goes in front of the second and third pair, so that no row ends in spaces. The
      // columns line up only in a fixed-width font, which the help window sets for this topic.
      if (col > 0) line += "     ";
      line += Padded(std::to_string(codes[i]), digits) + "  " + ChartCharacter(codes[i], code_page);
    }
    if (r > 0) out += '\r';
    out += line;
  }
  return out;
}

// The text is shown as plain text, so capitals, empty lines and three leading spaces are its only
// formatting. What it says of menus and windows is written by hand and not derived from them; a
// change of a command needs a matching change here. The tests look for several phrases of this
// topic, among them "GEDCOM 7.0" and "import-report.txt", and demand that "later version" does not
// occur.
std::string MenusTopic() {
  return Lines({
      "Help",
      "",
      "Every command of Wrenlow is on the menu bar of the main window; the buttons of the tool row repeat "
      "the ones used most.",
      "",
      "FILE",
      "Print: prints the current person's family sheet (Family+Census), the History or the Miscellaneous "
      "page, the descendant outline, the pedigree page, or makes the HTML pedigree chart. Entries marked "
      "with * are announced features; some of them act and some do nothing yet.",
      "Printer: chooses the printer and its settings.",
      "UTILITIES:",
      "   Clean Up removes the deleted records from the tables and makes the files smaller.",
      "   Back Up copies all the table files into a folder you choose.",
      "   Restore from Backup copies a backup set back over the working tables; Wrenlow then closes, and "
      "the restored tree is there the next time you start it.",
      "   Export GEDCOM writes the whole family tree as a GEDCOM file, the format other genealogy programs "
      "read: choose the file and its version, GEDCOM 5.5.1 (the default) or GEDCOM 7.0. The file is written "
      "whole or not at all.",
      "   Import GEDCOM makes a new family tree from a GEDCOM file: choose the file, then a new or empty "
      "folder for the tree (a folder that already holds a family tree is refused, never written over). A "
      "report of what could not be taken over as it was is shown and saved in the new folder as "
      "import-report.txt; then Wrenlow offers to open the new tree.",
      "   Cancel, while an export or import is shown in progress, stops it and leaves nothing behind.",
      "Preferences: the colours, fonts and display choices of the program.",
      "Exit: closes Wrenlow.",
      "",
      "EDIT",
      "Edit Current Person: opens the record editor on the person shown in the main window.",
      "Add Parents: adds the father and the mother of the current person in one step, together with their "
      "marriage. When the person is a direct ancestor, the new parents get their Ahnentafel numbers from "
      "the child's: the father twice the child's number, the mother twice the child's number plus one.",
      "Cut, Copy, Paste and Select All work on the text box that has the focus.",
      "",
      "VIEW",
      "Pedigree (Page View): four generations of ancestors on one page.",
      "Decendancy (Tree View): every recorded descendant of the current person as a tree.",
      "Expanded Pedigree (Page View): five generations of ancestors on one page.",
      "Pedigree Chart (Web browser): a pedigree of up to thirteen generations as a web page.",
      "",
      "SEARCH",
      "Full Search: finds anyone by record number or by name, on or off the direct line.",
      "Quick Search: finds a direct ancestor by Ahnentafel number.",
      "",
      "TOOLS",
      "Connect Child to Parents: links a person already recorded to a father and a mother already "
      "recorded.",
      "Merge Two Records: puts two records of the same person together.",
      "The developer tools are experimental: back up your data before you use them.",
  });
}

// The numbering rule in this text can be checked by example: person 5 has the father 10 and the
// mother 11. The tests look for "2n + 1" in exactly that spelling.
std::string WhereToStartTopic() {
  return Lines({
      "Where To Start",
      "",
      "A new family tree holds one person, record number 1, who is Ahnentafel number 1: usually "
      "yourself, or the person whose ancestry you are tracing.",
      "",
      "1. Choose Search > Quick Search and type 1 to show that person in the main window.",
      "2. Double-click the main window's page (or choose Edit > Edit Current Person) to open the record "
      "editor, type the person's names, dates and places, and press Save.",
      "3. Choose Edit > Add Parents to enter the father and the mother at once, with their marriage.",
      "4. Move to the father or the mother with the buttons of the tool row and add their parents the "
      "same way. The tree grows upward one generation at a time.",
      "",
      "Dates are stored as you type them: \"abt 1850\", \"3 Mar 1901\" or \"before 1790\" are all fine, "
      "and nothing is checked or converted.",
      "",
      "AHNENTAFEL NUMBERS",
      "Every direct ancestor carries a number. The base person is 1; the father of any person numbered n "
      "is 2n and the mother 2n + 1. So 2 and 3 are your parents, 4 to 7 your grandparents, 8 to 15 your "
      "great-grandparents. Fathers always have even numbers and mothers odd ones, and Quick Search finds "
      "any ancestor by number.",
      "",
      "NOTES",
      "Wrenlow keeps no citation for each field. Write your sources in the notes of each person and "
      "marriage, and in the History and Misc pages of the family group.",
  });
}

// Serves two windows: the last paragraph tells how Save and Cancel differ in the Add Parents
// window, where both parents and their marriage are written together.
std::string EditorButtonsTopic() {
  return Lines({
      "Edit Current Selection - 'Parents' Tab",
      "",
      "Close Window: closes the editor. If a page has changes that are not saved, you are asked whether "
      "to save them first.",
      "Save: writes the changes of this page to the tables. The light beside the buttons is lit while the "
      "page has unsaved changes; a click on the lit light saves too.",
      "Delete: records are not deleted from the editor; the button stays disabled.",
      "Cancel: throws away the changes of this page and shows what is stored.",
      "",
      "In the Add Parents window, Save writes both parents and their marriage at once, and Cancel closes "
      "the window without writing anything.",
  });
}

// Covers marriages as well as children, since the text describes the same buttons for both; hence
// the remarks in brackets.
std::string ChildrenTopic() {
  return Lines({
      "Edit Current Selection - 'Children' Tab",
      "",
      "Arrows: step to the previous or the next child (or marriage) in the list.",
      "Sort Children: opens a list of the children in which you move each one up or down into the order "
      "of their births.",
      "Add: starts a new, blank record. The light comes on to show that a record is being added; type "
      "the names and dates, then Save.",
      "Save: writes the shown child (or marriage), or the new one.",
      "Delete: records are not deleted from the editor; the button stays disabled.",
      "Cancel: throws away what you typed and shows the stored record again.",
      "Children: the list holds the person's children with every partner. A new child is added to the "
      "person and the partner shown on the Marriages/Unions page, so show the right partner there first.",
      "Swap: makes the shown child (or partner) the person the editor works on.",
  });
}

// The limit of six printed returns is plain text here, not taken from a constant, and the tests
// look for its wording.
std::string CensusTopic() {
  return Lines({
      "Edit Current Selection - 'Census' Tab",
      "",
      "Census returns belong to the family group, so every member of the group sees the same returns.",
      "Arrows: step to the previous or the next return, in year order.",
      "Add: starts a new, blank return. The light comes on to show that a return is being added; type "
      "the year, the date, the county and the entries, then Save.",
      "Save: writes the shown return, or the new one.",
      "Delete: returns are not deleted from the editor; the button stays disabled.",
      "Cancel: throws away what you typed and shows the stored return again.",
      "",
      "Note: the printed report holds only the first six (oldest) census returns.",
  });
}

std::string TreeViewTopic() {
  return Lines({
      "Tree View",
      "",
      "The tree shows every recorded descendant of the person it was opened on, each person's children "
      "under their parent in family order. Direct ancestors are marked with **.",
      "Click a name to see the person's details on the right: record number, Ahnentafel number, names, "
      "dates and places, first marriage and notes. Double-click the details to open the person in the "
      "record editor.",
      "Refresh: builds the tree again from the tables, after you have made changes.",
      "Print: not available yet; the button stays disabled.",
  });
}

// The two picture names and the size are literals the user has to follow exactly. The tests look
// for "PedigreeBg.jpg" and "640 x 480".
std::string PedigreeTopic() {
  return Lines({
      "Pedigree Page View",
      "",
      "The page shows four generations of ancestors (five in the expanded view), the base person at the "
      "left.",
      "Click: a click on an ancestor's name makes that ancestor the base person of the page.",
      "Right click: the menu's Edit opens that person in the record editor.",
      "Left arrow: steps back one generation, to the child on the direct line.",
      "Drop-down arrow: lists the base person's children; choose one to make it the base person.",
      "Reload: makes the base person the current person of the main window.",
      "Print: prints the page.",
      "",
      "The picture behind the page can be your own: save a picture of about 640 x 480 pixels as "
      "PedigreeBg.jpg (PedigreeBgLg.jpg for the expanded view) in Wrenlow's data folder, the folder that "
      "holds your family tree's files, and it is used the next time the view opens.",
  });
}

// Tells apart what is saved at once (a picked colour, Default Values) from what waits for OK (the
// tick boxes and options). That difference matters to the reader, because Cancel takes back only
// the latter.
std::string PreferencesTopic() {
  return Lines({
      "User Preferences",
      "",
      "Change Color: chooses the background of the windows, of the main window's text pages and of the "
      "tabs, and the colour of the main window's text. A colour is saved as soon as you pick it.",
      "Change Font: chooses the font of the Family and Census pages and of the History and Miscellaneous "
      "pages. Keep a fixed-width font, such as Courier New, for the Family and Census pages, or their "
      "columns will not line up. Bold, italic and size have no effect: only the name of the font is used.",
      "The tick boxes and options choose what is shown and asked: the confirmation after each save, the "
      "splash screen, starting at full screen, the default spouse, and how many marriages, children and "
      "census returns the main window and the printed report show. OK saves them; Cancel leaves them as "
      "they were.",
      "Default Values: puts the colours, the fonts and the choices back to the values of a new family "
      "tree at once.",
  });
}

std::string ReorderTopic() {
  return Lines({
      "Children Reorder",
      "",
      "Select a child (or a partner) in the list, then move it with the up and down arrows.",
      "Each move is saved at once; Close only closes the window, and the editor shows the new order.",
  });
}

// Puts together 57 lines: three of introduction, 13 chart rows, two empty lines, two more of
// introduction and 37 chart rows. The tests address these lines by index, so one line more or less
// shifts their expectations. The introductions are broken by hand into short lines because the
// help window does not wrap this topic, unlike the others, whose paragraphs are single long lines.
std::string SpecialCharactersTopic() {
  std::string out = Lines({
      "Codes of letters that are not on the keyboard.",
      "Hold down the Alt key and type the code on the",
      "numeric keypad, then let go of Alt.",
  });
  // Lines and Chart both end without a carriage return; without this one the first chart row would
  // run on from the introduction.
  out += '\r';
  out += Chart(KeypadChartCodes(), 13, 3, 437);
  // The first carriage return ends the last chart row, the other two make the two empty lines.
  out += "\r\r\r";
  out += Lines({
      "Extended chart (the Windows characters):",
      "type all four digits, the leading 0 too.",
  });
  out += '\r';
  // Four digits give the leading zero that the user has to type for these characters: 128 is shown
  // as 0128.
  out += Chart(ExtendedChartCodes(), 37, 4, 1252);
  return out;
}

// The order of the paragraphs follows the rule they describe: a record number, when given, goes
// before the names.
std::string FullSearchTopic() {
  return Lines({
      "Full Search",
      "",
      "Type a record number and press Search to find that one person; the record number is used first "
      "whenever one is given.",
      "Without a record number, type the start of a first name, a last name or a full title (any part of "
      "them with Fuzzy Search ticked) and press Search to list everyone who matches.",
      "Click a row to see the person's details. Double-click the details to open the person in the "
      "record editor; Go makes the person the current person of the main window.",
  });
}

std::string PedigreeChartTopic() {
  return Lines({
      "Pedigree Chart generator",
      "",
      "The generator writes a pedigree of up to thirteen generations as a web page and opens it in your "
      "browser.",
      "Enforce Privacy rules: not available yet; the box stays disabled.",
      "Run Cleanup on chart: leaves out the rows of ancestors who are not recorded. The chart becomes "
      "smaller, but lopsided where one line is known further back than another.",
  });
}

// The tests look for "cannot be set back to 0" in the paragraph on limits.
std::string ConnectTopic() {
  return Lines({
      "Connect/Disconnect Child and Parents",
      "",
      "Type the record numbers of the father, the mother and the child, then press Search. The three "
      "persons are shown and every problem found is listed; Connect is enabled only when there is none.",
      "Change Existing Parents: tick it to give a child who already has parents other ones.",
      "Limits: parents cannot be set back to 0, and a direct ancestor cannot be connected, because the "
      "Ahnentafel numbers would no longer fit.",
      "Use this tool with care, and back up your data first: a wrong connection changes the family tree.",
  });
}

}  // namespace

// Numbers without a topic, such as 3, 8 to 10, 0 or a negative one, are valid input and end in the
// default case. Topic 1 has the same title, "Help", as that case, so only the empty text tells a
// caller that there is no topic. A new topic needs a case here, and the tests' list of numbers
// without a topic must not contain it.
HelpTopic HelpTopicFor(int64_t number) {
  switch (number) {
    case 1:
      return {"Help", MenusTopic()};
    case 2:
      return {"Help - Where To Start", WhereToStartTopic()};
    case 4:
      return {"Help - Edit Current Selection - 'Parents' Tab", EditorButtonsTopic()};
    case 5:
      return {"Help - Edit Current Selection - 'Children' Tab", ChildrenTopic()};
    case 6:
      return {"Help - Edit Current Selection - 'Census' Tab", CensusTopic()};
    case 7:
      return {"Help - Tree View", TreeViewTopic()};
    case 11:
      return {"Help - Pedigree Page View", PedigreeTopic()};
    case 12:
      return {"Help - User Preferences", PreferencesTopic()};
    case 13:
      return {"Help - Children Reorder", ReorderTopic()};
    case 14:
      return {"Help - Special Characters", SpecialCharactersTopic()};
    case 15:
      return {"Help - Full Search", FullSearchTopic()};
    case 16:
      return {"Help - Pedigree Chart generator", PedigreeChartTopic()};
    case 17:
      return {"Help - Connect/Disconnect Child and Parents", ConnectTopic()};
    default:
      return {"Help", std::string()};
  }
}

// 27 codes, then 9, then 3 make the 39 that fill 13 rows of three. The order is the order on the
// page, so a code put in the middle moves all those after it to other rows.
std::vector<int> KeypadChartCodes() {
  std::vector<int> c = Range(128, 154);
  Append(&c, Range(160, 168));
  Append(&c, {174, 175, 225});
  return c;
}

// The first column is the irregular one: up to 181 the pieces hold 1, 3, 3, 12, 3, 4, 1, 3, 1 and
// 6 codes, 37 in all. The second and third columns are unbroken runs of 37 each, which makes 111.
std::vector<int> ExtendedChartCodes() {
  std::vector<int> c{131};
  Append(&c, Range(134, 136));
  Append(&c, {138, 140, 142});
  Append(&c, Range(145, 156));
  // 128 stands after 159 on purpose of the layout, not in numeric order; sorting the list would
  // move it to the top of the chart.
  Append(&c, {158, 159, 128});
  Append(&c, Range(162, 165));
  c.push_back(167);
  Append(&c, Range(169, 171));
  c.push_back(174);
  Append(&c, Range(176, 181));
  // 176 to 255 is one unbroken run, split into three calls where the columns of 37 rows end: after
  // 181 and after 218.
  Append(&c, Range(182, 218));
  Append(&c, Range(219, 255));
  return c;
}

std::string ChartCharacter(int code, int code_page) {
  const std::string byte(1, static_cast<char>(static_cast<unsigned char>(code)));
  return code_page == 1252 ? Cp1252ToUtf8(byte) : CodePageToUtf8(byte, code_page);
}

}  // namespace wrenlow::help
