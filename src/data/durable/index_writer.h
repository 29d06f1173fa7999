// Makes and writes whole index files on a thread of its own, one after another in the order they were
// handed over, each to a new file that is synced and renamed into place (durable::ReplaceFile). The caller
// hands over a way to make the bytes from data it no longer changes (a snapshot), so its thread neither
// makes the bytes nor waits for the syncs.
//
// A file handed over again before its earlier job was started replaces it (only the newest bytes are made
// and written); a job handed over later is never overtaken by an earlier one of the same file.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/status.h"

namespace wrenlow {

class File;
class FileSystem;

class IndexWriter {
 public:
  IndexWriter(FileSystem* fs, std::filesystem::path dir);
  IndexWriter(const IndexWriter&) = delete;
  IndexWriter& operator=(const IndexWriter&) = delete;
  ~IndexWriter();  // waits for every file handed over

  // Makes the bytes of a file on the writer's thread and writes them into `out`, a new empty file (which is
  // then synced and renamed into place); a failure is the write's outcome.
  using Maker = std::function<Status(File* out)>;
  // Hands over how to make the new bytes of `name` (a plain file name in the folder); `tag` is the caller's
  // own number for this version of the file (see TakeResults).
  void Write(const std::string& name, Maker make, uint64_t tag);

  // Blocks until every file handed over is written (or failed).
  void Wait();
  // Whether every file handed over is written (or failed), without waiting.
  bool Idle();

  // The outcome of the newest finished write of each file since the last call, with the tag it was
  // handed over with: OK, or the failure. A file whose newer bytes are still waiting is left out.
  struct Result {
    uint64_t tag = 0;
    Status status;
  };
  std::map<std::string, Result> TakeResults();

 private:
  struct Job {
    std::string name;
    Maker make;
    uint64_t tag = 0;
  };
  void Loop();
  Status Run(const Job& job);  // makes the bytes and puts them on disk

  FileSystem* fs_;
  const std::filesystem::path dir_;
  std::mutex mu_;
  std::condition_variable wake_;  // a job was handed over, or the writer is to stop
  std::condition_variable idle_;  // the queue ran empty
  std::deque<Job> queue_;         // jobs not yet started, oldest first
  bool busy_ = false;             // a job is being written
  bool stop_ = false;
  std::map<std::string, Result> results_;
  std::thread thread_;          // started with the first job
  bool thread_failed_ = false;  // no thread could be started: jobs are written on the caller's thread
};

}  // namespace wrenlow
