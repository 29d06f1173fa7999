#include "data/repair_log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "data/durable/content_hash.h"
#include "data/durable/durable_writer.h"
#include "data/durable/file_system.h"

namespace wrenlow {
namespace {

// Reads `folder`/`name` into *out; a missing file reads as empty.
Status ReadIfThere(FileSystem* fs, const std::filesystem::path& folder, const char* name, std::string* out) {
  out->clear();
  const std::filesystem::path p = folder / name;
  if (!fs->Exists(p)) return Status::OK();
  Status st = fs->ReadAll(p, out);
  if (st.IsNotFound()) {
    out->clear();
    return Status::OK();
  }
  return st;
}

std::string HexOf(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// The mark: "shown up to byte N, hash H".
std::string MarkFor(const std::string& log) {
  return "shown up to byte " + std::to_string(log.size()) + ", hash " + HexOf(ContentHashOf({log})) + "\n";
}

// How many bytes of `log` the mark says were shown: 0 when it does not fit the log.
size_t ShownBytes(const std::string& log, const std::string& mark) {
  unsigned long long n = 0;
  char hash[17] = {};
  if (std::sscanf(mark.c_str(), "shown up to byte %llu, hash %16s", &n, hash) != 2) return 0;
  if (n > log.size()) return 0;
  const std::string prefix = log.substr(0, static_cast<size_t>(n));
  return HexOf(ContentHashOf({prefix})) == hash ? static_cast<size_t>(n) : 0;
}

}  // namespace

std::string RepairLogTime(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  {
    // std::localtime's result is shared by every caller.
    static std::mutex mu;
    std::lock_guard<std::mutex> l(mu);
    if (const std::tm* got = std::localtime(&t)) local = *got;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return buf;
}

Status AppendToRepairLog(FileSystem* fs, const std::filesystem::path& folder,
                         std::chrono::system_clock::time_point when, const std::vector<std::string>& lines) {
  if (lines.empty()) return Status::OK();
  std::string log;
  WRENLOW_RETURN_IF_ERROR(ReadIfThere(fs, folder, kRepairLogName, &log));
  // A log whose last line was cut short (written by hand, or by an older program) still gets whole lines.
  if (!log.empty() && log.back() != '\n') log += '\n';
  const std::string stamp = RepairLogTime(when);
  for (const std::string& line : lines) log += stamp + "  " + line + "\n";
  return durable::ReplaceFile(fs, folder, kRepairLogName, log);
}

Status UnshownRepairs(FileSystem* fs, const std::filesystem::path& folder, std::vector<std::string>* lines) {
  lines->clear();
  std::string log, mark;
  WRENLOW_RETURN_IF_ERROR(ReadIfThere(fs, folder, kRepairLogName, &log));
  if (log.empty()) return Status::OK();
  WRENLOW_RETURN_IF_ERROR(ReadIfThere(fs, folder, kRepairsShownName, &mark));
  size_t at = ShownBytes(log, mark);
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines->push_back(std::move(line));
    at = end + 1;
  }
  return Status::OK();
}

Status MarkRepairsShown(FileSystem* fs, const std::filesystem::path& folder) {
  std::string log;
  WRENLOW_RETURN_IF_ERROR(ReadIfThere(fs, folder, kRepairLogName, &log));
  return durable::ReplaceFile(fs, folder, kRepairsShownName, MarkFor(log));
}

}  // namespace wrenlow
