# Native clang for the lifetime check (preset "lifetime"): its lifetime
# analysis reports views, spans and references that outlive what they point
# into. 22 is the first clang that follows a view through a call marked
# TW_LIFETIMEBOUND (base/lifetime.h) into a temporary.
set(CMAKE_C_COMPILER clang-22)
set(CMAKE_CXX_COMPILER clang++-22)
