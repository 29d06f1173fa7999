// For tests: a LinkOpener that records the targets it was asked to open and answers from a queue.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "shell/link_opener.h"

namespace wrenlow::testing {

class ScriptedLinkOpener : public LinkOpener {
 public:
  bool Open(const std::string& target) override;
  bool Mail(const std::string& address, const std::string& subject) override;

  std::vector<std::string> opened;  // targets, and "mailto:<address>?subject=<subject>" for mails
  std::deque<bool> answers;         // empty: true
};

}  // namespace wrenlow::testing
