// Tasks run side by side on threads of their own; Wait returns when all are done. A task whose thread
// cannot be started runs at once on the caller's thread instead, so no exception leaves the store.
#pragma once

#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace wrenlow {

class TaskGroup {
 public:
  TaskGroup() = default;
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;
  ~TaskGroup() { Wait(); }

  void Run(std::function<void()> task) {
    try {
      threads_.emplace_back(task);
    } catch (const std::system_error&) {
      task();
    }
  }
  void Wait() {
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

 private:
  std::vector<std::thread> threads_;
};

}  // namespace wrenlow
