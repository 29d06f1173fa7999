#include "testing/scripted_prompter.h"

namespace wrenlow::testing {

Answer ScriptedPrompter::Ask(const Prompt& p) {
  asked_.push_back(p);
  if (answers_.empty()) return p.default_answer;
  Answer a = answers_.front();
  answers_.pop_front();
  return a;
}

}  // namespace wrenlow::testing
