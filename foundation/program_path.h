// The full path of the running program, as the system gives it: the installer's own file, which
// holds its installation data, names the %installer% folder and is deleted after an uninstall.
#pragma once
#include <string>

namespace halberd {

// Empty when the system cannot give it.
std::wstring ProgramPath();

// The program file's name, without its folder.
std::wstring ProgramFileName();

}  // namespace halberd
