// Helpers shared by the store's tests: a fresh temporary folder per test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace wrenlow::testing {

class TempDir {
 public:
  // `in_memory`: under /dev/shm where it exists, for tests whose point is not the disk (syncs cost nothing).
  explicit TempDir(bool in_memory = false) {
    std::random_device rd;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("wrenlow-") + (info ? info->name() : "test") + "-" + std::to_string(rd());
    for (auto& c : name) {
      if (c == '/') c = '_';
    }
    std::error_code ec;
    std::filesystem::path root = in_memory && std::filesystem::is_directory("/dev/shm", ec)
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    path_ = root / name;
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace wrenlow::testing
