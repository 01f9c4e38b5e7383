#pragma once

#include <string>

#include "vantel/runtime/Export.h"

namespace zent::sharedlibs {

class SharedLibManager;

// One library loaded through the SharedLibManager. Made and deleted only by the manager; users
// keep plain pointers and never delete it.
class VANTEL_API SharedLib {
public:
  SharedLib(void* handle, std::string normName, SharedLibManager& manager);
  SharedLib(const SharedLib&) = delete;
  SharedLib& operator=(const SharedLib&) = delete;
  virtual ~SharedLib();

  void* getHandle() const { return handle; }
  std::string getNormLibName() const { return normName; }
  SharedLibManager& getLibManager() const { return manager; }

  // The address of an exported function. A decorated stdcall name ("_F@8") finds the plain "F".
  // A missing symbol throws "Symbol <name> does not exist in library" or gives null.
  void* getSymbolAddr(const std::string& name, bool throwIfMissing) const;
  bool hasSymbol(const std::string& name) const;

  bool operator==(const SharedLib& other) const { return handle == other.handle; }
  bool operator!=(const SharedLib& other) const { return handle != other.handle; }

private:
  void* handle;
  std::string normName;
  SharedLibManager& manager;
};

} // namespace zent::sharedlibs
