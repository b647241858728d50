// The book icon of the reader's windows: a closed blue book, its pages showing
// at the fore-edge and the foot, a title label and a red ribbon - the picture
// of data/icons/tomel.svg, drawn in code so the program carries no image file
// for it.
#pragma once

#include <QIcon>
#include <QImage>

namespace tomel {

// The icon drawn at `size` x `size` pixels on a transparent ground.
QImage BookIconImage(int size);

// The icon at the sizes window managers ask for (16 to 64 pixels).
QIcon BookIcon();

}  // namespace tomel
