// Whether the test runs under the address sanitizer, which needs far more
// address space than any limit a test sets (gcc says so with a macro, clang
// with __has_feature).
#pragma once

namespace tomel::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace tomel::testing
