"""The window driver itself: what the other tests see through it must not depend on how quickly a
program closes its windows."""
from conftest import ROOT, WIN_TEST_TOOLS, z
from window_driver import drive


def test_a_dialog_that_closes_while_it_is_saved_is_passed_over(tmp_path):
    # The dialog closes at the driver's first message to it, before its picture is taken: the
    # driver says so, answers nothing, and ends with the program's own exit code.
    shots = ROOT / "build/screenshots/runs" / tmp_path.name
    shots.mkdir(parents=True, exist_ok=True)
    run = drive("answer-all", z(shots), "--", z(WIN_TEST_TOOLS / "vanishing_dialog.exe"))
    assert run.code == 0, run
    assert "window_driver: dialog 1 closed before it was saved (no picture)" in run.stderr, run
    assert "terminate" not in run.stderr, run
