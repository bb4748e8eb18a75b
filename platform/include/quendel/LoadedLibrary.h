// A shared library the Linux backends load when they first need it rather
// than at the program's start (libxcb, libsystemd): each costs every start
// its loading and relocation, and most runs use only some of them.
#pragma once

#include <string>

namespace quendel::wm {

struct LoadedLibrary {
  void* handle = nullptr;  // dlopen's; null when it could not be loaded
  std::string problem;     // why not, as a message says it; empty once loaded

  // The address of `name` in the library, or null (also without the library).
  void* Symbol(const char* name) const;
};

// Loads `file` (a soname, "libxcb.so.1") with its symbols kept to itself;
// `what` names it in the problem: "cannot load FILE (WHAT): dlerror's text".
LoadedLibrary LoadLibraryNamed(const char* file, const char* what);

}  // namespace quendel::wm
