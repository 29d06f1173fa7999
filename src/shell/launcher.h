// Starts another run of this program, independent of this one (the import's "open the new family tree
// now"). The real one starts the program's own executable; the scripted one of the tests (src/testing)
// records what it was asked and answers from a queue.
#pragma once

#include <string>
#include <vector>

namespace wrenlow {

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts a new process of this program with `args` (UTF-8, without the program's name, e.g.
  // {"--folder", "/home/ann/Larks"}) that goes on after this one ends. False when it could not be started.
  virtual bool StartProgram(const std::vector<std::string>& args) = 0;
};

}  // namespace wrenlow
