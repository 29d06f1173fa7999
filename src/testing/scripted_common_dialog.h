// For tests: a CommonDialog that answers from queues filled in advance and records what it was asked; an
// empty queue answers "cancelled". Header-only: a file named *_dialog.cpp would be built as a window.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/common_dialog.h"

namespace wrenlow::testing {

class ScriptedCommonDialog : public CommonDialog {
 public:
  std::string PickFolder(const std::string& title, const std::string& start, const std::string& file_name,
                         const std::string& filter = std::string()) override {
    asked.push_back("folder:" + title);
    folder_requests.push_back({title, start, file_name, filter});
    return Next(&folders, std::string());
  }
  std::string SaveFile(const std::string& title, const std::string& start, const std::string& file_name,
                       const std::vector<std::string>& types, std::string* chosen_type) override {
    asked.push_back("save:" + title);
    file_requests.push_back({title, start, file_name, types});
    const std::string type = Next(&file_types, types.empty() ? std::string() : types.front());
    const std::string file = Next(&files, std::string());
    if (chosen_type && !file.empty()) *chosen_type = type;
    return file;
  }
  std::string OpenFile(const std::string& title, const std::string& start,
                       const std::vector<std::string>& types) override {
    asked.push_back("open:" + title);
    file_requests.push_back({title, start, std::string(), types});
    return Next(&files, std::string());
  }
  std::string ChooseFolder(const std::string& title, const std::string& start) override {
    asked.push_back("choose-folder:" + title);
    file_requests.push_back({title, start, std::string(), {}});
    return Next(&chosen_folders, std::string());
  }
  bool PickColor(int64_t* color) override {
    asked.push_back("color");
    if (colors.empty()) return false;
    *color = Next(&colors, int64_t{0});
    return true;
  }
  bool PickFont(FontChoice* font) override {
    asked.push_back("font");
    if (fonts.empty()) return false;
    *font = Next(&fonts, FontChoice{});
    return true;
  }
  bool PrinterSetup() override {
    asked.push_back("printer");
    return Next(&printer_answers, false);
  }
  bool ChoosePrintTarget(const std::string& document, const std::string& proposed_file,
                         PrintTarget* target) override {
    asked.push_back("print:" + document);
    print_requests.push_back({document, proposed_file, *target});
    std::optional<PrintTarget> answer = Next(&print_answers, std::optional<PrintTarget>());
    if (!answer) return false;
    *target = *answer;
    return true;
  }

  // What each folder dialog was opened with, in order.
  struct FolderRequest {
    std::string title, start, file_name, filter;
  };
  std::vector<FolderRequest> folder_requests;
  // What each print dialog was opened with, in order.
  struct PrintRequest {
    std::string document, proposed_file;
    PrintTarget start;
  };
  std::vector<PrintRequest> print_requests;
  // What each save-file, open-file and folder dialog was opened with, in order.
  struct FileRequest {
    std::string title, start, file_name;
    std::vector<std::string> types;
  };
  std::vector<FileRequest> file_requests;

  std::deque<std::string> folders;
  std::deque<std::string> files;           // answers of SaveFile and OpenFile, in order
  std::deque<std::string> file_types;      // the type SaveFile chooses (empty: the first offered)
  std::deque<std::string> chosen_folders;  // answers of ChooseFolder
  std::deque<int64_t> colors;
  std::deque<FontChoice> fonts;
  std::deque<bool> printer_answers;
  // The print dialogs' answers: the target the user chose, or nullopt for Cancel.
  std::deque<std::optional<PrintTarget>> print_answers;
  // "folder:<title>", "save:<title>", "open:<title>", "choose-folder:<title>", "color", "font",
  // "printer", "print:<document>", in order
  std::vector<std::string> asked;

 private:
  // The front of `queue`, taken off it; `none` when it is empty.
  template <typename V>
  static V Next(std::deque<V>* queue, V none) {
    if (queue->empty()) return none;
    V v = std::move(queue->front());
    queue->pop_front();
    return v;
  }
};

}  // namespace wrenlow::testing
