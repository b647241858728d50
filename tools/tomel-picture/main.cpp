// tomel-picture: converts images to text pictures and back.
#include <cstdio>
#include <string>
#include <vector>

#include "picture_tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string out;
  std::string err;
  const int code = tomel::picturetool::Run(args, out, err);
  std::fputs(out.c_str(), stdout);
  std::fputs(err.c_str(), stderr);
  return code;
}
