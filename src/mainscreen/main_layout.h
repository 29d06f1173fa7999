// The main window's resize arithmetic: how wide and tall the tab frame, the four text areas and the
// tool-row strip are for a given size of the page region (the window's client area below its menu bar
// and tool row). Below the limits a size stays as it was.
#pragma once

namespace wrenlow {

struct MainLayout {
  int tab_w = 0, tab_h = 0;    // the tab frame
  int text_w = 0, text_h = 0;  // each of the four text areas
  int strip_w = 0;             // the decorative strip behind the tool row
};

// Wider than 634: the tab frame and the text areas take the width, the strip the width plus 4. Taller
// than 125: the tab frame takes the height and each text area the height less 33.
void ApplyResizeRule(int width, int height, MainLayout* layout);

}  // namespace wrenlow
