"""The window driver itself: what the other tests see through it must not depend on how quickly a
program closes its windows."""
from conftest import WIN_TEST_TOOLS, run_installer


def test_a_dialog_that_closes_while_it_is_saved_is_passed_over():
    # Run under the driver as every interactive installer is. The dialog closes at the driver's
    # first message to it, before its picture is taken: the driver says so, answers nothing, and
    # ends with the program's own exit code.
    run = run_installer(WIN_TEST_TOOLS / "vanishing_dialog.exe")
    assert run.code == 0, run
    assert "window_driver: dialog 1 closed before it was saved (no picture)" in run.stderr, run
    assert "terminate" not in run.stderr, run
