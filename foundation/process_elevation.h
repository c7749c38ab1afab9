// Whether this process runs elevated, and where it puts a temporary file that a program it starts
// reads later: a program an elevated process starts runs elevated too, so the file must be out of
// an ordinary user's reach until that program has read it. Windows only
// (process_elevation_win32.cpp).
#pragma once
#include <string>

namespace halberd {

// Whether the process runs with an administrator's full token.
bool ProcessIsElevated();

// The folder for such a file: in an elevated process the system's own temporary folder
// ("<Windows>\Temp"), where an ordinary user may make files but can neither change nor delete
// another's; otherwise, or when that folder is missing, the temporary folder.
std::wstring ProtectedTempFolder();

}  // namespace halberd
