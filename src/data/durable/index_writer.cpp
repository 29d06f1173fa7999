#include "data/durable/index_writer.h"

#include <system_error>
#include <utility>

#include "data/durable/durable_writer.h"

namespace wrenlow {

IndexWriter::IndexWriter(FileSystem* fs, std::filesystem::path dir) : fs_(fs), dir_(std::move(dir)) {}

IndexWriter::~IndexWriter() {
  {
    std::lock_guard<std::mutex> l(mu_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

Status IndexWriter::Run(const Job& job) { return durable::ReplaceFileBy(fs_, dir_, job.name, job.make); }

void IndexWriter::Write(const std::string& name, Maker make, uint64_t tag) {
  Maker dropped;  // a job replaced unstarted, released after the lock (it may hold a large snapshot)
  std::unique_lock<std::mutex> l(mu_);
  bool replaced = false;
  for (Job& job : queue_) {
    if (job.name != name) continue;
    // Not started yet: its bytes would be out of date before they are written.
    dropped = std::move(job.make);
    job.make = std::move(make);
    job.tag = tag;
    replaced = true;
    break;
  }
  if (!replaced) queue_.push_back({name, std::move(make), tag});
  if (!thread_.joinable() && !thread_failed_) {
    try {
      thread_ = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
      thread_failed_ = true;
    }
  }
  if (thread_failed_) {
    // Written here, in order, as the thread would have.
    while (!queue_.empty()) {
      Job job = std::move(queue_.front());
      queue_.pop_front();
      results_[job.name] = {job.tag, Run(job)};
    }
    return;
  }
  l.unlock();
  wake_.notify_one();
}

void IndexWriter::Loop() {
  std::unique_lock<std::mutex> l(mu_);
  for (;;) {
    wake_.wait(l, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing is left to write
    Job job = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    l.unlock();
    Status st = Run(job);
    job.make = nullptr;  // its snapshot is let go before the next job starts
    l.lock();
    busy_ = false;
    results_[job.name] = {job.tag, st};
    if (queue_.empty()) idle_.notify_all();
  }
}

void IndexWriter::Wait() {
  std::unique_lock<std::mutex> l(mu_);
  idle_.wait(l, [this] { return queue_.empty() && !busy_; });
}

bool IndexWriter::Idle() {
  std::lock_guard<std::mutex> l(mu_);
  return queue_.empty() && !busy_;
}

std::map<std::string, IndexWriter::Result> IndexWriter::TakeResults() {
  std::lock_guard<std::mutex> l(mu_);
  std::map<std::string, Result> out = std::move(results_);
  results_.clear();
  for (const Job& job : queue_) out.erase(job.name);
  return out;
}

}  // namespace wrenlow
