// The real link opener: QDesktopServices (the system's browser and mail program).
#pragma once

#include "shell/link_opener.h"

namespace wrenlow {

class QtLinkOpener : public LinkOpener {
 public:
  bool Open(const std::string& target) override;
  bool Mail(const std::string& address, const std::string& subject) override;
};

}  // namespace wrenlow
