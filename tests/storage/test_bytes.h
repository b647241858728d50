// Byte strings written as lists of numbers, for tests of stored formats.
#pragma once

#include <initializer_list>
#include <string>

namespace tomel::testing {

inline std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

}  // namespace tomel::testing
