# Native clang for the fuzz build: libFuzzer comes with clang's runtime.
set(CMAKE_C_COMPILER clang-16)
set(CMAKE_CXX_COMPILER clang++-16)
# GCC 12's <expected> asks for concepts level 202002 (conditionally trivial
# destructors). clang 16 implements that level but still reports 201907, and
# older clangs lack it, so 16 is the oldest clang that builds the core.
set(CMAKE_CXX_FLAGS_INIT "-D__cpp_concepts=202002L -Wno-macro-redefined")
