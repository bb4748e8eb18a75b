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
  // The same as a pointer of type T (a function's, or a variable's).
  template <typename T>
  T Symbol(const char* name) const {
    return reinterpret_cast<T>(Symbol(name));
  }
  // Why the library could not be loaded, or null once it is.
  const char* Unavailable() const { return handle != nullptr ? nullptr : problem.c_str(); }
};

// Loads `file` (a soname, "libxcb.so.1") with its symbols kept to itself;
// `what` names it in the problem: "cannot load FILE (WHAT): dlerror's text".
LoadedLibrary LoadLibraryNamed(const char* file, const char* what);

}  // namespace quendel::wm
