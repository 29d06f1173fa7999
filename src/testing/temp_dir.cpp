#include "testing/temp_dir.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace wrenlow::testing {

TempDir::TempDir(bool in_memory) {
  static std::atomic<int> counter{0};
  std::error_code ec;
  const std::filesystem::path root = in_memory && std::filesystem::is_directory("/dev/shm", ec)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  // The process identifier and a counter keep folders of one run apart; the random part keeps runs apart
  // when a killed run left its folders behind.
  path_ = root / ("wrenlow-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                  std::to_string(std::random_device{}()));
  std::filesystem::remove_all(path_, ec);
  if (!std::filesystem::create_directories(path_, ec)) {
    std::fprintf(stderr, "cannot make the temporary folder %s: %s\n", path_.string().c_str(),
                 ec.message().c_str());
    std::abort();
  }
}

TempDir::~TempDir() {
  // The overload with an error code reports failures without throwing filesystem errors out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& p, const std::string& bytes) {
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the caller goes on.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Not recursive: `to` must already exist, and a subfolder in `from` makes copy_file throw.
void CopyFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
  for (const auto& e : std::filesystem::directory_iterator(from)) {
    std::filesystem::copy_file(e.path(), to / e.path().filename(),
                               std::filesystem::copy_options::overwrite_existing);
  }
}

std::set<std::string> NamesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace wrenlow::testing
