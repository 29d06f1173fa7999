/*
 * Converts one box at a time to code page 1252, cuts outer blanks and then checks the width. The
 * first failure fixes the status and the message, and later ones leave both alone.
 */
#include "editor/box_text.h"

#include "data/format/code_page.h"

namespace wrenlow::editor {

namespace {

// Cuts spaces but not tabs: "  Ann B " gives b = 2, e = 6 and the five characters "Ann B". Text of
// blanks alone must return early, since substr from npos would throw.
std::string CutBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

}  // namespace

Prompt CannotSavePrompt(const std::string& first_line) {
  return Prompt{
      "Cannot Save", {first_line, "Nothing was saved."}, PromptIcon::kStop, PromptButtons::kOk, Answer::kOk};
}

std::string BoxReader::Take(std::string_view label, std::string_view utf8, int max_width, bool trim) {
  std::string out;
  Status s = Utf8ToCp1252(utf8, &out);
  if (!s.ok()) {
    if (ok_) {
      std::string ch = FirstUnencodable(utf8);
      std::string line = ch.empty() ? "The " + std::string(label) + " box holds text that cannot be stored."
                                    : "The " + std::string(label) + " box holds \"" + ch +
                                          "\", a character that cannot be stored.";
      ok_ = false;
      status_ = Status::InvalidArgument(line);
      refusal_ = CannotSavePrompt(line);
    }
    return std::string();
  }
  if (trim) out = CutBlanks(out);
  // Measured after conversion, when each character is one byte, so "é" counts once. Text of
  // exactly max_width passes.
  if (max_width > 0 && static_cast<int>(out.size()) > max_width && ok_) {
    std::string line =
        "The " + std::string(label) + " box holds more than " + std::to_string(max_width) + " characters.";
    ok_ = false;
    status_ = Status::InvalidArgument(line);
    refusal_ = CannotSavePrompt(line);
  }
  return out;
}

}  // namespace wrenlow::editor
