// Opens a link target with the system's handler: a file or web address in the default browser, a mail
// address (with a subject) in the default mail program. The real one uses QDesktopServices; the scripted
// one of the tests (src/testing) records the targets and answers from a queue.
#pragma once

#include <string>

namespace wrenlow {

class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  // `target` is a web address ("https://..."), a "file:" URL or a local path (UTF-8). Returns false when
  // the system could not open it.
  virtual bool Open(const std::string& target) = 0;
  // Opens a new mail to `address` with `subject`; false when no mail program took it.
  virtual bool Mail(const std::string& address, const std::string& subject) = 0;
};

}  // namespace wrenlow
