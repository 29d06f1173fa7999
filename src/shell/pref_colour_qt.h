// Colours of the preference row as Qt colours and back. A stored colour is one whole number,
// red + 256 * green + 65536 * blue.
#pragma once

#include <QColor>

#include <cstdint>

namespace wrenlow {

// The Qt colour of a stored colour; only the low 24 bits count.
QColor QtColour(int64_t stored);
// The stored number of a Qt colour (its alpha is dropped).
int64_t StoredColour(const QColor& c);

}  // namespace wrenlow
