/*
 * Packs and unpacks colour bytes with red lowest: 0x030201 is red 1, green 2, blue 3.
 */
#include "shell/pref_colour_qt.h"

namespace wrenlow {

QColor QtColour(int64_t stored) {
  return QColor(int(stored & 0xFF), int((stored >> 8) & 0xFF), int((stored >> 16) & 0xFF));
}

int64_t StoredColour(const QColor& c) {
  return int64_t(c.red()) + 256 * int64_t(c.green()) + 65536 * int64_t(c.blue());
}

}  // namespace wrenlow
