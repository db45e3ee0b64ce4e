#pragma once
// UIImagePNGRepresentation: an image as PNG bytes, 8-bit RGB or RGBA as the image
// holds its pixels, compressed for speed rather than size, since it runs on the
// main thread while the user waits. Decoding the bytes gives the same pixels back.
//
// Threading: any thread.

#include "platform/foundation/value.h"
#include "platform/uikit/image.h"

#include <optional>

namespace uikit {

// None when the encoder fails (it runs out of memory).
std::optional<foundation::Bytes> UIImagePNGRepresentation(const UIImage& image);

} // namespace uikit
