// tomel-picture: converts images to text pictures and back.
#include "tomel-picture/picture_tool.h"

namespace {

// Each entry gives a command word, its one-line help text and the function that handles that
// command.
constexpr tomel::tools::TCommand kCommands[] = {
    {"encode", "write an image (PNG, BMP, PPM, ...) as a text picture", tomel::picturetool::RunEncode},
    {"decode", "write a text picture as an image", tomel::picturetool::RunDecode},
};

}  // namespace

int main(int argc, char** argv) {
  // The tool name, its description and the command table go to RunTool, and RunTool's result
  // becomes the process exit status.
  return tomel::tools::RunTool("tomel-picture",
                               "Converts images to text pictures, the printable form of the reader's\n"
                               "small pictures of at most 64 colours, and back.\n",
                               kCommands, argc, argv);
}
