#include "viewer/links.h"

#include <array>

#include "storage/text_helpers.h"
#include "support/misc.h"
#include "support/services.h"

namespace tomel {
namespace {

constexpr std::array<std::string_view, 3> kSchemes = {"https://", "http://", "mailto:"};

// The length of the scheme prefix `text` begins with (any case), or 0.
std::size_t SchemeLength(std::string_view text) {
  for (std::string_view scheme : kSchemes) {
    if (text.size() >= scheme.size() && LowerCaseAscii(text.substr(0, scheme.size())) == scheme) return scheme.size();
  }
  return 0;
}

// `text` without any scheme prefixes it begins with.
std::string_view WithoutSchemes(std::string_view text) {
  while (const std::size_t length = SchemeLength(text)) text.remove_prefix(length);
  return text;
}

}  // namespace

std::string LinkAddress(std::string_view link) {
  if (const std::size_t length = SchemeLength(link)) {
    return std::string(link.substr(0, length)) + std::string(WithoutSchemes(link.substr(length)));
  }
  const TMisc* misc = GetMisc();
  return misc ? misc->MakeLink(link) : std::string();
}

std::string_view LinkCaption(std::string_view link) { return WithoutSchemes(link); }

}  // namespace tomel
