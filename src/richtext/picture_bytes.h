// A picture's own encoded bytes, kept beside its decoded image.
//
// A picture that came as a JPEG file (read from RTF's \jpegblip, or inserted
// from a photo) carries its file's bytes on its image format, so that writing
// the text again stores the photo as it came instead of re-encoding its
// pixels as a far larger PNG. The image resource the format names holds the
// decoded pixels that are shown.
#pragma once

#include <QByteArray>
#include <QTextFormat>

namespace tomel::richtext {

// The QTextImageFormat property holding the JPEG bytes (a QByteArray).
inline constexpr int kPictureBytesProperty = QTextFormat::UserProperty + 0x4a50;

// Whether `bytes` begin as a JPEG file does (the start-of-image marker).
inline bool IsJpeg(const QByteArray& bytes) { return bytes.startsWith("\xff\xd8\xff"); }

}  // namespace tomel::richtext
