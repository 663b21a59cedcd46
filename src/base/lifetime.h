#pragma once

// Marks a parameter whose referent the result borrows (after a member
// function's parameter list: the object itself), so that clang reports a view
// that outlives a temporary it points into. g++ has no such attribute.
#if defined(__clang__)
#define TW_LIFETIMEBOUND [[clang::lifetimebound]]
#elif defined(_MSC_VER)
#define TW_LIFETIMEBOUND [[msvc::lifetimebound]]
#else
#define TW_LIFETIMEBOUND
#endif
