// The sealing step, used by the build on the linked reader image (tomel-seal);
// not part of the reader. The slot and the check: starter/image_check.h.
#pragma once

#include <string>

namespace tomel {

// Seals an image in place: false with `error` set when the slot is missing or
// found more than once, or the image is too long to take a book.
bool SealImage(std::string& image, std::string& error);

// The reader's shared object with its calls' and jumps' targets made absolute
// (starter/call_targets.h), ready to be deflated.
std::string FilterReader(std::string reader);

// The reader's shared object as the image carries it: filtered, then one zlib
// stream at zlib's best compression. False when zlib fails. (The build deflates
// the filtered bytes with zopfli instead where it is installed: the same
// format, a few per cent smaller.)
bool PackReader(const std::string& reader, std::string& packed);

}  // namespace tomel
