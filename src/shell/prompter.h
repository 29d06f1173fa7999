// Every message box of the program goes through a Prompter: the real one shows a modal message box, the
// scripted one of the tests (src/testing) records each prompt and answers from a queue. Texts are UTF-8.
#pragma once

#include <string>
#include <vector>

namespace wrenlow {

enum class PromptIcon {
  kStop,
  kInformation,
  kQuestion,
  kExclamation,
  kNone
};  // kNone: a box without an icon
enum class PromptButtons { kOk, kOkCancel, kYesNo, kYesNoCancel };
enum class Answer { kOk, kCancel, kYes, kNo };

struct Prompt {
  std::string title;
  std::vector<std::string> lines;  // shown one per line (joined by carriage returns)
  PromptIcon icon = PromptIcon::kInformation;
  PromptButtons buttons = PromptButtons::kOk;
  Answer default_answer = Answer::kOk;  // the button that has the focus first

  std::string Text() const;  // the lines joined by "\r"
  bool operator==(const Prompt&) const = default;
};

class Prompter {
 public:
  virtual ~Prompter() = default;
  // Shows the prompt and waits for the answer. A prompt closed without a choice answers kCancel when it has
  // a Cancel button, else kNo when it has No, else kOk.
  virtual Answer Ask(const Prompt& p) = 0;

  // Shorthands for the common shapes.
  void Stop(const std::string& title, std::vector<std::string> lines);    // OK, stop icon
  void Notice(const std::string& title, std::vector<std::string> lines);  // OK, information icon
};

}  // namespace wrenlow
