#pragma once
// Console output of a GUI-subsystem program.
#include <string_view>

namespace tw::console {

// Console modes call this before printing anything.
void attach_to_parent();
// UTF-8 text to standard output: to a console as UTF-16, to a pipe or file as
// UTF-8 bytes; nowhere when the parent has no console.
void print(std::string_view utf8);

}  // namespace tw::console
