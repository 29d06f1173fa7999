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

  std::deque<std::string> folders;
  std::deque<int64_t> colors;
  std::deque<FontChoice> fonts;
  std::deque<bool> printer_answers;
  // The print dialogs' answers: the target the user chose, or nullopt for Cancel.
  std::deque<std::optional<PrintTarget>> print_answers;
  std::vector<std::string>
      asked;  // "folder:<title>", "color", "font", "printer", "print:<document>", in order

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
