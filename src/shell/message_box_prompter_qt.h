// The real Prompter: a modal QMessageBox with the prompt's title, lines (one per line), icon, buttons and
// default button, parented to the active window. The box has a close box and no minimise or maximise
// button, and is at least wide enough for the desktop to show its whole title.
#pragma once

#include <QString>

#include "shell/prompter.h"

namespace wrenlow {

// The narrowest a message box may be for its title bar to show `title` whole: the title in a title-bar
// font (bold, a point larger than the program's text, as desktops draw captions) plus room for the
// window's icon, up to three frame buttons and the bar's padding. A box's own width follows its text only.
int MessageBoxWidthForTitle(const QString& title);

class MessageBoxPrompter : public Prompter {
 public:
  Answer Ask(const Prompt& p) override;
};

}  // namespace wrenlow
