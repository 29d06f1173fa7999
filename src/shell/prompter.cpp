/*
 * Joins a prompt's lines into its text, and turns both shorthands into OK-only prompts for the
 * virtual Ask, whose answer they drop.
 */
#include "shell/prompter.h"

namespace wrenlow {

std::string Prompt::Text() const {
  std::string s;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Skipped at index 0, so "a", "b" gives "a\rb" with no leading separator.
    if (i) s += '\r';
    s += lines[i];
  }
  return s;
}

void Prompter::Stop(const std::string& title, std::vector<std::string> lines) {
  Ask(Prompt{title, std::move(lines), PromptIcon::kStop, PromptButtons::kOk, Answer::kOk});
}

void Prompter::Notice(const std::string& title, std::vector<std::string> lines) {
  Ask(Prompt{title, std::move(lines), PromptIcon::kInformation, PromptButtons::kOk, Answer::kOk});
}

}  // namespace wrenlow
