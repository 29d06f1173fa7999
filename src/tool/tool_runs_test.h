// The wrenlow-tool program run as a user runs it, for the tool's tests: through the POSIX shell in a
// folder, its output and errors caught in files there (not on Windows).
#pragma once

#ifndef _WIN32
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "testing/temp_dir.h"

namespace wrenlow::tool {

struct Outcome {
  int code = -1;
  std::string out, err;
};

// Runs the program with `args` (already quoted for the shell) in `dir`.
inline Outcome Tool(const testing::TempDir& dir, const std::string& args) {
  std::string cmd =
      "cd '" + dir.path().string() + "' && '" WRENLOW_TOOL_EXE "' " + args + " >out.txt 2>err.txt";
  int rc = std::system(cmd.c_str());
  Outcome r;
  r.code = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = testing::ReadFileBytes(dir / "out.txt");
  r.err = testing::ReadFileBytes(dir / "err.txt");
  return r;
}

}  // namespace wrenlow::tool
#endif  // _WIN32
