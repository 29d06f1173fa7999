// The real launcher: a detached process of the executable this program runs from.
#pragma once

#include "shell/launcher.h"

namespace wrenlow {

class QtLauncher : public Launcher {
 public:
  bool StartProgram(const std::vector<std::string>& args) override;
};

}  // namespace wrenlow
