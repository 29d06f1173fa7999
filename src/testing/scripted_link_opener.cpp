#include "testing/scripted_link_opener.h"

namespace wrenlow::testing {

bool ScriptedLinkOpener::Open(const std::string& target) {
  opened.push_back(target);
  if (answers.empty()) return true;
  bool a = answers.front();
  answers.pop_front();
  return a;
}

bool ScriptedLinkOpener::Mail(const std::string& address, const std::string& subject) {
  return Open("mailto:" + address + "?subject=" + subject);
}

}  // namespace wrenlow::testing
