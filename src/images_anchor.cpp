// Anchors the compiled-in pictures of imagesfiles/ in their own library.
#include <QtCore/QtGlobal>

namespace wrenlow {
int ImagesAnchor() { return 0; }
}  // namespace wrenlow
