#include "shell/folder_option.h"

#include <system_error>

namespace wrenlow {
namespace {

std::filesystem::path Expand(const std::string& dir, const std::string& home) {
  if (!home.empty() && (dir == "~" || dir.rfind("~/", 0) == 0 || dir.rfind("~\\", 0) == 0)) {
    if (dir.size() <= 2) return std::filesystem::path(home);
    const std::filesystem::path home_path(home), rest(dir.substr(2));
    if (rest.has_root_name() || rest.has_root_directory()) return home_path / rest;
    // Joined with the separator the option wrote after "~" where the system takes it as one, rather than
    // with the system's preferred one: "~/tree" is "/home/ann/tree" on Windows too, not "/home/ann\tree".
    // Elsewhere "/" (what operator/ puts there).
    const char sep = dir[1] == '/' ? '/' : static_cast<char>(std::filesystem::path::preferred_separator);
    std::filesystem::path joined = home_path;
    if (joined.has_filename()) joined += std::string(1, sep);
    joined += rest;
    return joined;
  }
  return std::filesystem::path(dir);
}

}  // namespace

// A fault ends the scan but keeps a folder found earlier, so callers must look at error before
// folder.
FolderChoice ChooseDataFolder(const std::vector<std::string>& args, const std::string& home) {
  FolderChoice c;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string value;
    if (a == "--folder") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        c.error = "--folder needs a folder";
        return c;
      }
      // Takes the next argument whatever it looks like and moves past it, so it is not read as an
      // option itself.
      value = args[++i];
    } else if (a.rfind("--folder=", 0) == 0) {
      value = a.substr(9);
      if (value.empty()) {
        c.error = "--folder needs a folder";
        return c;
      }
    } else {
      continue;
    }
    c.folder = Expand(value, home);
  }
  return c;
}

Status EnterDataFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::exists(folder, ec) && !std::filesystem::is_directory(folder, ec)) {
    return Status::IOError(folder.string() + ": not a folder");
  }
  // A folder that already exists is not an error here, so ec reports only a real failure.
  std::filesystem::create_directories(folder, ec);
  if (ec) return Status::IOError(folder.string() + ": cannot make the folder: " + ec.message());
  std::filesystem::current_path(folder, ec);
  if (ec) return Status::IOError(folder.string() + ": cannot work in the folder: " + ec.message());
  return Status::OK();
}

}  // namespace wrenlow
