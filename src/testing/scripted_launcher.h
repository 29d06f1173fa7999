// For tests: a Launcher that records the argument lists it was asked to start the program with and answers
// from a queue (empty: started). Header-only.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "shell/launcher.h"

namespace wrenlow::testing {

class ScriptedLauncher : public Launcher {
 public:
  bool StartProgram(const std::vector<std::string>& args) override {
    started.push_back(args);
    if (answers.empty()) return true;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }

  std::vector<std::vector<std::string>> started;
  std::deque<bool> answers;
};

}  // namespace wrenlow::testing
