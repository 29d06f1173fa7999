// The maker's web site and contact mail address (build settings), the update page the About box opens,
// and the messages shown when the browser or the mail program cannot be started.
#pragma once

#include <string>

#include "shell/prompter.h"

namespace wrenlow::help {

inline constexpr char kMailSubject[] = "Wrenlow2";

// The web site, ending with a slash, and the mail address this build was made with.
std::string MakerSite();
std::string MakerMail();
// The update page for this version and build: the site's "wrenlow/update.asp" with v=2, i=00, b=70.
std::string UpdatePageAddress();

// Refusals (OK, stop icon) naming what could not be opened.
Prompt BrowserFailedPrompt(const std::string& address);
Prompt MailFailedPrompt(const std::string& address);

}  // namespace wrenlow::help
