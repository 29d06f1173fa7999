// Every message box of the program goes through a Prompter: the real one shows a modal message box, the
// scripted one (tests) records each prompt and answers from a queue. Texts are UTF-8.
#pragma once

#include <deque>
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

// For tests: answers from a queue filled in advance and keeps every prompt it was shown. With the queue
// empty it answers the prompt's default button.
class ScriptedPrompter : public Prompter {
 public:
  Answer Ask(const Prompt& p) override;
  void Queue(Answer a) { answers_.push_back(a); }
  const std::vector<Prompt>& asked() const { return asked_; }
  void Clear() {
    asked_.clear();
    answers_.clear();
  }

 private:
  std::deque<Answer> answers_;
  std::vector<Prompt> asked_;
};

}  // namespace wrenlow
