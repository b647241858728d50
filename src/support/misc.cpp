#include "support/misc.h"

#include <algorithm>

#include "storage/text_helpers.h"

namespace tomel {

bool TMisc::IsWebAddress(std::string_view address) const {
  const std::string rest = StripLinkPrefix(address);
  if (rest.find_first_of("/\\") != std::string::npos) return true;
  return std::count(rest.begin(), rest.end(), '@') != 1;
}

std::string TMisc::MakeLink(std::string_view address) const {
  const std::string rest = StripLinkPrefix(address);
  return (IsWebAddress(rest) ? "http://" : "mailto:") + rest;
}

}  // namespace tomel
