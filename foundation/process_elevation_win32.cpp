#include "foundation/process_elevation.h"

#include <windows.h>

#include "foundation/path_rules.h"
#include "foundation/special_folders.h"
#include "foundation/tl_file.h"
#include "foundation/wide_text_win32.h"

namespace halberd {

bool ProcessIsElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  UniqueHandle<KernelHandleTraits> owned(token);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  if (GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size)) return elevation.TokenIsElevated != 0;
  // Systems without elevation: an administrator's token is full.
  BYTE admins[SECURITY_MAX_SID_SIZE];
  DWORD admins_size = sizeof admins;
  BOOL member = FALSE;
  return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &admins_size) &&
         CheckTokenMembership(nullptr, admins, &member) && member;
}

std::wstring ProtectedTempFolder() {
  if (ProcessIsElevated()) {
    const std::u16string windows = ToU16(WindowsFolder());
    const std::wstring system_temp = ToWide(JoinPath(windows, u"Temp"));
    if (!windows.empty() && FolderExists(system_temp)) return system_temp;
  }
  return TempFolder();
}

}  // namespace halberd
