#pragma once

// Loading shared libraries by the names the program was written with: "x.dll" in any case, or
// a name without extension, is the file "libx.so" in lower case, looked for beside the binary
// that loads it and then on the normal search path; a name with a folder in it is used as
// given. Stdcall-decorated entry-point names ("_F@8") resolve as the plain name ("F").

#include <string>
#include <string_view>

namespace zent::platform::dynlib {

using LibraryHandle = void*;

// The file name that a library name stands for; a path keeps its case, with "\" made "/".
std::string LibraryFileName(std::string_view name);
// The plain name of a decorated stdcall name; any other name is returned unchanged.
std::string UndecoratedName(std::string_view name);

// Null when the library cannot be found or loaded (LastLoadError() then says why).
LibraryHandle LoadLibrary(std::string_view name);
// Null when the library has no such entry point.
void* GetProcAddress(LibraryHandle library, std::string_view name);
// False for a null handle or when the system refuses.
bool FreeLibrary(LibraryHandle library);
// The system's text for the last failed load on this thread; empty when there was none.
std::string LastLoadError();

} // namespace zent::platform::dynlib
