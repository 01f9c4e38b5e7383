/*
 * Looks up symbols in an open library handle, stripping stdcall decoration from the name first.
 * The destructor leaves the handle open, since SharedLibManager closes it in unloadLibrary.
 */
#include "vantel/runtime/SharedLib.h"

#include <dlfcn.h>

#include "vantel/runtime/Exception.h"

namespace zent::sharedlibs {

namespace {

// "_F@8" -> "F"; anything else stays as it is.
std::string undecorated(const std::string& name) {
  size_t at = name.rfind('@');
  // A character must stand between the underscore and the last @, and a digit after it: "_Go@12"
  // gives "Go", while "_@12" and "_Go@" stay as they are.
  if (name.size() < 4 || name[0] != '_' || at == std::string::npos || at < 2 || at + 1 == name.size()) return name;
  for (size_t i = at + 1; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return name;
  return name.substr(1, at - 1);
}

} // namespace

SharedLib::SharedLib(void* handle, std::string normName, SharedLibManager& manager)
    : handle(handle), normName(std::move(normName)), manager(manager) {}

SharedLib::~SharedLib() = default;

void* SharedLib::getSymbolAddr(const std::string& name, bool throwIfMissing) const {
  void* address = ::dlsym(handle, undecorated(name).c_str());
  if (address == nullptr && throwIfMissing)
    throw exceptions::Exception(0, "Symbol " + name + " does not exist in library");
  return address;
}

bool SharedLib::hasSymbol(const std::string& name) const { return getSymbolAddr(name, false) != nullptr; }

} // namespace zent::sharedlibs
