// Link addresses: telling web addresses from e-mail addresses, and the form in
// which the desktop opens them.
#pragma once

#include <string>
#include <string_view>

namespace tomel {

class TMisc {
 public:
  TMisc() = default;
  TMisc(const TMisc&) = delete;
  TMisc& operator=(const TMisc&) = delete;

  // After removing leading "mailto:"/"http://" prefixes (any case, repeated):
  // true when the rest holds "/" or "\", else false exactly when it holds one "@".
  bool IsWebAddress(std::string_view address) const;

  // "mailto:" or "http://" (lower case) followed by the address without its
  // leading prefixes. Other schemes stay, behind "http://".
  std::string MakeLink(std::string_view address) const;
};

}  // namespace tomel
