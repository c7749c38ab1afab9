// The progress page fed as a run of small files feeds it: many status texts and positions in a
// burst, faster than the page repaints. However they are paced, the page ends on the last.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

#include "ui/progress_page_win32.h"
#include "ui/wizard_layout.h"

using namespace halberd::ui;

namespace {

std::wstring StatusShown() {
  wchar_t text[256] = {};
  GetDlgItemTextW(ProgressPageWindow(), kIdStatus, text, 256);
  return text;
}

int PositionShown() {
  return int(SendDlgItemMessageW(ProgressPageWindow(), kIdProgressBar, PBM_GETPOS, 0, 0));
}

// The page lives on a thread of its own: this waits for its state, with a bound for a page that
// never gets there.
template <typename Check>
bool Eventually(Check check) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < 10000; Sleep(5))
    if (check()) return true;
  return false;
}

class ProgressPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    ASSERT_TRUE(OpenProgressPage(ProgressOptions{}));
  }
  void TearDown() override { CloseProgressPage(); }
};

TEST_F(ProgressPageTest, EachBurstOfStatusTextsEndsOnItsLastText) {
  // The second burst follows the first at once, inside the pace of the page's repaints: its last
  // text must still come, late rather than never.
  for (const wchar_t* burst : {L"first", L"second"}) {
    for (int i = 0; i < 2000; ++i) SetProgressStatus(std::wstring(burst) + L" " + std::to_wstring(i));
    const std::wstring last = std::wstring(burst) + L" 1999";
    EXPECT_TRUE(Eventually([&] { return StatusShown() == last; })) << "shown: " << StatusShown().c_str();
  }
}

TEST_F(ProgressPageTest, TheBarEndsOnTheLastPositionSetAfterRepeats) {
  for (int percent : {10, 10, 10, 55, 55, 30, 30, 30}) SetProgressPosition(percent);
  EXPECT_TRUE(Eventually([] { return PositionShown() == 30; })) << "shown: " << PositionShown();
  SetProgressPosition(30);
  SetProgressPosition(99);
  EXPECT_TRUE(Eventually([] { return PositionShown() == 99; })) << "shown: " << PositionShown();
}

}  // namespace
