/*
 * Turns two settings fixed at build time into the maker's site and mail address, and words the
 * refusals that name an address. A setting defined by the build wins over the default here. The
 * update page is appended to the site after its closing slash has been ensured.
 */
#include "help/maker_links.h"

#ifndef WRENLOW_MAKER_SITE
#define WRENLOW_MAKER_SITE "https://www.example.com/"
#endif
#ifndef WRENLOW_MAKER_MAIL
#define WRENLOW_MAKER_MAIL "wrenlow@example.com"
#endif

namespace wrenlow::help {

std::string MakerSite() {
  std::string site = WRENLOW_MAKER_SITE;
  // The empty test comes first because back() on an empty string is undefined.
  if (!site.empty() && site.back() != '/') site += '/';
  return site;
}

std::string MakerMail() { return WRENLOW_MAKER_MAIL; }

std::string UpdatePageAddress() { return MakerSite() + "wrenlow/update.asp?v=2&i=00&b=70"; }

Prompt BrowserFailedPrompt(const std::string& address) {
  return Prompt{"About",
                {"The web browser could not be started to open", address},
                PromptIcon::kStop,
                PromptButtons::kOk,
                Answer::kOk};
}

Prompt MailFailedPrompt(const std::string& address) {
  return Prompt{"About",
                {"The mail program could not be started to write to", address},
                PromptIcon::kStop,
                PromptButtons::kOk,
                Answer::kOk};
}

}  // namespace wrenlow::help
