// The book's two link addresses: what a link label shows and what opening it
// hands to the desktop.
//
// An address that names its scheme ("http://", "https://", "mailto:", any
// case) is opened as its author wrote it, except that further scheme prefixes
// repeated behind the first are dropped ("http://http://x" opens "http://x").
// A bare address is made a web or an e-mail address by TMisc::MakeLink: one
// with a "/" or "\", or without exactly one "@", is a web address. No other
// scheme is ever opened: "ftp://x" is a bare address, which makes it a web
// address on the host "ftp".
//
// A label shows the address without its leading scheme prefixes, as plain text.
#pragma once

#include <string>
#include <string_view>

namespace tomel {

// The address handed to the desktop for a link.
std::string LinkAddress(std::string_view link);

// What the link's label shows: a part of `link`.
std::string_view LinkCaption(std::string_view link);

}  // namespace tomel
