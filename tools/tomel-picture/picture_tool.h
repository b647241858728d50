// The commands of tomel-picture: images to text pictures and back.
#pragma once

#include "common/tool.h"

namespace tomel::picturetool {

// encode IN -o OUT.txt [--depth 1..6] [--style 0..2]
int RunEncode(const tools::Arguments& args);
// decode IN.txt -o OUT
int RunDecode(const tools::Arguments& args);

// The smallest colour depth (1..6) whose table holds `colors` colours; 6 when
// none does.
int DepthForColors(int colors);

}  // namespace tomel::picturetool
