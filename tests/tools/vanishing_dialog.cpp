// vanishing_dialog.exe: shows one dialog that closes itself when it is first sent WM_NULL, as a
// window driver does before it saves a dialog, and then exits 0; the test of a driver that meets
// a page its program closes while the driver is reading it. Exits 3 when nothing comes within 120
// seconds, 2 when no dialog can be made (no display).
#include <windows.h>

namespace {

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SetTimer(dialog, 1, 120000, nullptr);
      return TRUE;
    case WM_NULL:
      DestroyWindow(dialog);
      return TRUE;
    case WM_TIMER:
      PostQuitMessage(3);
      return TRUE;
    case WM_DESTROY:
      PostQuitMessage(0);
      return TRUE;
  }
  return FALSE;
}

// A dialog template in memory: a caption and one default button.
struct alignas(4) Template {
  DLGTEMPLATE dialog{WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_CENTER, 0, 1, 0, 0, 160, 60};
  WORD menu = 0, cls = 0;
  wchar_t title[9] = L"Vanishes";
  alignas(4) DLGITEMTEMPLATE button{WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 0, 55, 35, 50, 14, IDOK};
  WORD button_class[2] = {0xFFFF, 0x0080};
  wchar_t button_text[3] = L"OK";
  WORD creation_data = 0;
};

}  // namespace

int wmain() {
  static Template t;
  HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), &t.dialog, nullptr, DialogProc, 0);
  if (!dialog) return 2;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageW(dialog, &msg)) DispatchMessageW(&msg);
  }
  return int(msg.wParam);
}
