#include "shell/print_target.h"

namespace wrenlow {

std::string PrintFileName(const std::string& title) {
  std::string name;
  name.reserve(title.size() + 4);
  for (const char ch : title) {
    const auto c = static_cast<unsigned char>(ch);
    const bool refused = c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
                         c == '"' || c == '<' || c == '>' || c == '|';
    name += refused ? '_' : ch;  // bytes of a UTF-8 sequence (0x80 and up) stay as they are
  }
  const size_t first = name.find_first_not_of(" .");
  if (first == std::string::npos) return "Report.pdf";
  const size_t last = name.find_last_not_of(" .");
  return name.substr(first, last - first + 1) + ".pdf";
}

std::filesystem::path Utf8Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathUtf8(const std::filesystem::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

}  // namespace wrenlow
