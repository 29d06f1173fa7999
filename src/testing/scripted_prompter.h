// For tests: a Prompter that answers from a queue filled in advance and keeps every prompt it was shown.
#pragma once

#include <deque>
#include <vector>

#include "shell/prompter.h"

namespace wrenlow::testing {

// With the queue empty it answers the prompt's default button.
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

}  // namespace wrenlow::testing
