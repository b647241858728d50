// How long a fuzz target's inputs may be. Short inputs reach the same code as
// long ones and cost a fraction of the time, so a minute of fuzzing runs many
// more of them. A target calls LimitInputs from LLVMFuzzerInitialize, which
// libFuzzer runs before it reads its flags: unless the command line names a
// -max_len, libFuzzer makes no input longer than the limit, and cuts longer
// seeds to it. The target cuts what it is given to the same length itself
// (the replay driver passes whole files).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tomel::fuzz {

inline void LimitInputs(int* argc, char*** argv, std::size_t limit) {
  for (int i = 1; i < *argc; ++i) {
    if (std::string_view((*argv)[i]).starts_with("-max_len=")) return;
  }
  static std::string flag;
  static std::vector<char*> arguments;
  flag = "-max_len=" + std::to_string(limit);
  arguments.assign(*argv, *argv + *argc);
  arguments.push_back(flag.data());
  arguments.push_back(nullptr);
  *argc += 1;
  *argv = arguments.data();
}

}  // namespace tomel::fuzz
