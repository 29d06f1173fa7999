// The data folder the program works on: its current folder, or the folder given with `--folder DIR` (also
// `--folder=DIR`), which is made when missing and then becomes the current folder, so that the program
// works there exactly as if it had been started there (its tables, and the files it writes beside them).
//
// A leading "~" or "~/" of DIR stands for the home folder: desktop launchers pass their arguments without a
// shell, so the installed menu entry can say `--folder "~/Wrenlow"`.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "data/status.h"

namespace wrenlow {

struct FolderChoice {
  std::filesystem::path folder;  // empty: the current folder
  std::string error;             // a usage fault ("--folder needs a folder"); empty when none
};

// Looks for the option among `args` (the program's arguments without its name); the last one given wins.
// Other arguments are left alone. `home` replaces a leading "~".
FolderChoice ChooseDataFolder(const std::vector<std::string>& args, const std::string& home);

// Makes `folder` (and its parents) when missing and makes it the current folder. A path that is a file, or
// a folder that cannot be made or entered, gives IOError naming it; the current folder is then unchanged.
Status EnterDataFolder(const std::filesystem::path& folder);

}  // namespace wrenlow
