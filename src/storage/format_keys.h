// Format constants shared by every program that reads or writes Tomel books and
// language files.
//
// These are obfuscation constants, not secrets: they only keep stored texts from
// being readable at a glance, and anyone holding a reader holds them. Their
// values are part of the file formats. Changing any of them makes every existing
// book or language file unreadable, so they are fixed for good.
#pragma once

#include <string_view>

namespace tomel::format_keys {

// The book's default content key, sealed with the text envelope (variant 0).
// Books without a password, and books whose password guards editing only, are
// scrambled with the key this opens to.
extern const std::string_view kSealedDefaultContentKey;

// The envelope's master key (97 characters) and message-key alphabet (53).
extern const std::string_view kEnvelopeMasterKey;
extern const std::string_view kEnvelopeAlphabet;

// Key of the general byte shift when the caller gives none (10 characters).
extern const std::string_view kDefaultShiftKey;

// Language files: the two master keys (43 and 85 characters) that unscramble
// the file's own text keys, and the two text keys (54 and 51 characters) a
// table uses before any file is loaded. Writers of language files use the
// same values.
extern const std::string_view kLanguageMasterKey1;
extern const std::string_view kLanguageMasterKey2;
extern const std::string_view kLanguageDefaultTextKey1;
extern const std::string_view kLanguageDefaultTextKey2;

}  // namespace tomel::format_keys
