#include "quendel/LoadedLibrary.h"

#include <dlfcn.h>

namespace quendel::wm {

void* LoadedLibrary::Symbol(const char* name) const { return handle != nullptr ? dlsym(handle, name) : nullptr; }

LoadedLibrary LoadLibraryNamed(const char* file, const char* what) {
  LoadedLibrary l;
  l.handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (l.handle == nullptr) {
    const char* e = dlerror();
    l.problem = std::string("cannot load ") + file + " (" + what + "): " + (e != nullptr ? e : "not found");
  }
  return l;
}

}  // namespace quendel::wm
