#pragma once
// A system library opened when first needed rather than linked: what only a
// window or a sound device uses is then never mapped by a headless run, nor
// the libraries under it. The browser build links such libraries instead.
#include <string>

namespace eng {

// Opens `soname`, kept open until exit (`global`: its symbols serve the
// libraries it loads later); null, with why in `error`, when it cannot.
void* openSharedLibrary(const char* soname, bool global, std::string& error);

// The address of `name` in `lib`, or null.
void* sharedLibrarySymbol(void* lib, const char* name);

// Points `fn` at `name` in `lib`; false, with why in `error`, when it has none.
template <class Fn>
bool lookUpSymbol(void* lib, const char* name, Fn*& fn, std::string& error) {
  fn = reinterpret_cast<Fn*>(sharedLibrarySymbol(lib, name));
  if (!fn) error = std::string("it has no ") + name;
  return fn != nullptr;
}

}  // namespace eng
