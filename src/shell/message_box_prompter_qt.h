// The real Prompter: a modal QMessageBox with the prompt's title, lines (one per line), icon, buttons and
// default button, parented to the active window.
#pragma once

#include "shell/prompter.h"

namespace wrenlow {

class MessageBoxPrompter : public Prompter {
 public:
  Answer Ask(const Prompt& p) override;
};

}  // namespace wrenlow
