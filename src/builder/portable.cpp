#include "builder/portable.h"

namespace tomel::builder {

bool CanCarryRuntime() { return false; }

bool CarriesRuntime(const std::string& /*bookBytes*/) { return false; }

bool AttachRuntime(std::string& /*bookBytes*/, std::string& error) {
  error = "this build cannot add the Qt runtime to a book";
  return false;
}

}  // namespace tomel::builder
