#pragma once

#include <list>
#include <map>
#include <string>

#include "vantel/runtime/Export.h"
#include "vantel/runtime/Mutex.h"
#include "vantel/runtime/SharedLib.h"

namespace zent::sharedlibs {

// The process-wide registry of libraries loaded by name: one name is loaded once, and one module
// reached under two names is one SharedLib. Names are kept as the caller gave them; only the file
// handed to the loader is mapped: "x.dll" (any case) and a bare "x" become "libx.so" in lower
// case, looked for beside the binary that holds this code and then on the normal search path; a
// name with a directory part is a path and is loaded as it is.
class VANTEL_API SharedLibManager {
public:
  SharedLibManager(const SharedLibManager&) = delete;
  SharedLibManager& operator=(const SharedLibManager&) = delete;
  virtual ~SharedLibManager();

  static SharedLibManager& getInstance();

  // Throws "Error loading <name>" when the library cannot be loaded.
  SharedLib* loadLibrary(const std::string& name, bool& alreadyLoaded);
  SharedLib* loadLibrary(const std::string& name);
  void unloadLibrary(SharedLib& lib);
  void unloadLibraries();
  std::list<SharedLib*> getLoadedLibraries() const;
  bool isValid(const SharedLib& lib) const;

  // The file name that the loader is given for a library name (see above).
  static std::string mapLibraryName(const std::string& name);

private:
  SharedLibManager() = default;
  static SharedLibManager instance;

  std::map<std::string, SharedLib*> byName;
  std::map<void*, SharedLib*> byHandle;
  synchronization::Mutex mutex;
};

} // namespace zent::sharedlibs
