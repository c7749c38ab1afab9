"""End to end: the wizard under Xvfb, walked with the window driver. One interactive install per
layout goes through every page (greeting, password, licence, readme, folder, Start menu, progress,
summary) and ends like the same product installed silently; Cancel on a page ends with exit 12 and
installs nothing; a wrong password and an unusable folder get their messages from the page; the
progress page answers while files are written. Every page is saved in build/screenshots/."""
import os
import pathlib
import re
import shutil
import subprocess
import uuid

import pytest

from conftest import NATIVE_TOOLS, pack_project_file, run_wine, wine_path_to_unix
from window_driver import DRIVER, Program, keep, parse_list, shot_path, z

STYLES = {0: "plain", 1: "picture", 2: "banner", 3: "panel"}
PASSWORD = "Open Sesame"
BOM = b"\xef\xbb\xbf"
# Controls that tell the pages apart (the banner layout gives every page the same caption).
GREETING_LINK, BOX_TEXT, PASSWORD_FIELD, DOCUMENT, SPACE_LINE, BROWSE, BAR, START_BOX = (
    1040, 0x400, 1019, 1005, 1036, 1013, 1007, 1025)
FORWARD, CANCEL, FOLDER, STATUS = 1001, 1003, 1015, 1011


def unique(prefix):
    return f"{prefix} {uuid.uuid4().hex[:8]}"


def make_product(tmp_path, name, layout, *, big=False, password=True, sections=""):
    """A product with a licence (plain text), a readme (RTF), a password, a launch choice for the
    summary, every page in `layout`, and further TOML tables; `big` adds a large file so that the
    progress page stays."""
    files = tmp_path / "files"
    files.mkdir(exist_ok=True)
    (files / "app.txt").write_bytes(b"x" * 4096)
    (files / "notes.txt").write_text("notes\n")
    (files / "done.bat").write_text("@exit 0\r\n")
    if big:
        # Incompressible, so that writing it takes a while.
        (files / "data.bin").write_bytes(os.urandom(48 * 1024 * 1024))
    docs = tmp_path / "docs"
    docs.mkdir(exist_ok=True)
    (docs / "licence.txt").write_text("LICENCE\n\nYou may use <product> as you like.\n" * 3, encoding="utf-8")
    (docs / "readme.rtf").write_bytes(b"{\\rtf1\\ansi {\\b Read me.} Visit https://example.invalid/ for more.\\par}")
    style = STYLES[layout]
    pages = "\n".join(f'{p}_style = "{style}"' for p in ("language", "greeting", "licence", "readme", "folder",
                                                          "start_menu", "summary", "progress"))
    project = tmp_path / "product.toml"
    project.write_text(
        f"[product]\nname = \"{name}\"\nversion = \"1.0\"\npublisher = \"Wizard Maker\"\n"
        f"install_folder = 'C:\\{name}'\n\n"
        f"[install]\nalways_write_log = true\nstatus_line_time = 1500\n\n"
        f"[pages]\n{pages}\ngreeting_link = \"https://example.invalid/\"\n"
        + (f"password = \"{PASSWORD}\"\n" if password else "") +
        "\n[shortcuts]\nstart_menu_folder = 'Wizard Maker'\n\n"
        "[licence]\nfiles = ['docs/licence.txt']\n\n[readme]\nfiles = ['docs/readme.rtf']\n\n"
        "[finish]\nlaunch = '\"%InstallDir%\\done.bat\"'\n\n"
        f"{sections}\n\n[[files]]\nsource = \"files\"\n", encoding="utf-8")
    return pack_project_file(project)


def remove(name):
    run_wine(["reg", "delete", rf"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\{name}", "/reg:32", "/f"])
    shutil.rmtree(wine_path_to_unix(f"C:\\{name}"), ignore_errors=True)


def installed(folder):
    """The installed files (relative path -> bytes) without the log; the uninstaller and its data
    name the product and its folder, so only their presence is compared."""
    root = wine_path_to_unix(folder)
    own = ("uninstall.exe", "uninstall.dat")
    return {str(p.relative_to(root)).lower(): (b"" if p.name.lower() in own else p.read_bytes())
            for p in root.rglob("*") if p.is_file() and p.name.lower() != "install.log"}


def log_lines(folder, name):
    """The install log with the product name and the folder neutral, times and dates left out."""
    data = (wine_path_to_unix(folder) / "Install.log").read_bytes()
    assert data.startswith(BOM)
    text = data[len(BOM):].decode("utf-8").replace(folder, "FOLDER").replace(name, "PRODUCT")
    return [line for line in text.splitlines() if not re.search(r"\d+[:/.]\d+[:/.]\d+|\d+:\d\d", line)]


class Walk:
    """The installer started in the background and the driver's commands for it, page by page."""

    def __init__(self, exe, *args):
        self.program = Program([exe, *args])
        self.commands = []
        self.stages = []  # (driver commands, then the test's own action)

    def page(self, control, shot=None, timeout=120000):
        self.commands += ["wait-page", str(control), str(timeout), "list"]
        if shot:
            self.commands += ["shot", z(shot_path(shot))]
            self.shots = getattr(self, "shots", []) + [shot]
        return self

    def do(self, *commands):
        self.commands += list(commands)
        return self

    def leave(self, button):
        return self.do("press", str(button), "wait-gone", "60000")

    def meanwhile(self, action):
        """Calls `action` once the driver has done the commands so far; the walk then goes on."""
        self.stages.append((self.commands, action))
        self.commands = []
        return self

    def run(self, timeout=900):
        try:
            for commands, action in self.stages + [(self.commands, None)]:
                run = run_wine([DRIVER, *commands], timeout=timeout)
                if run.code != 0:
                    # The walk stopped: what the driver saw tells why; the installer is not waited for.
                    return run, None, run.stdout + run.stderr
                if action:
                    action()
            code, out, err = self.program.finish(timeout=300)
        finally:
            self.program.kill()
        for shot in getattr(self, "shots", []):
            if shot_path(shot).exists():
                keep(shot_path(shot))
        return run, code, err


def lists(run):
    """The control lists of the pages, in order: [(window fields, controls)]."""
    blocks = re.split(r"(?m)^page \d+ found\s*$", run.stdout)[1:]
    return [parse_list(block) for block in blocks]


def walk_every_page(walk, layout, folder, tag):
    greeting = BOX_TEXT if layout == 0 else GREETING_LINK
    walk.page(greeting, f"wizard-{tag}greeting-{layout}").leave(1 if layout == 0 else FORWARD)
    walk.page(PASSWORD_FIELD, f"wizard-{tag}password").do("type", str(PASSWORD_FIELD), PASSWORD).leave(FORWARD)
    walk.page(DOCUMENT, f"wizard-{tag}licence-{layout}").leave(FORWARD)
    walk.page(DOCUMENT, f"wizard-{tag}readme-{layout}").leave(FORWARD)
    walk.page(SPACE_LINE, f"wizard-{tag}folder-{layout}").do("type", str(FOLDER), folder).leave(FORWARD)
    walk.page(BROWSE, f"wizard-{tag}start-menu-{layout}").leave(FORWARD)
    walk.page(BAR, f"wizard-{tag}progress-{layout}").do("wait-gone", "300000")
    walk.page(START_BOX, f"wizard-{tag}summary-{layout}").leave(FORWARD)


@pytest.mark.parametrize("layout", [0, 1, 2, 3])
def test_interactive_install_walks_every_page_and_matches_a_silent_one(tmp_path, layout):
    name_silent, name = unique("Quiet"), unique("Wizard")
    (tmp_path / "silent").mkdir()
    (tmp_path / "walk").mkdir()
    silent_exe = make_product(tmp_path / "silent", name_silent, layout)
    exe = make_product(tmp_path / "walk", name, layout)
    typed = f"C:\\{name} typed"
    try:
        quiet = run_wine([silent_exe, "/silent"], timeout=300)
        assert quiet.code == 0, quiet
        walk = Walk(exe)
        walk_every_page(walk, layout, typed, "")
        run, code, err = walk.run()
        assert run.code == 0, run
        assert code == 0, err
        pages = lists(run)
        # The typed folder was used, the pages carried their language texts and fitted them.
        window, controls = pages[4]
        assert any(c.id == FOLDER for c in controls)
        for window, controls in pages:
            for c in controls:
                if c.visible and c.cls.lower() == "button" and c.id in (FORWARD, CANCEL):
                    assert c.text and c.fits, (window, c)
        summary_window, summary = pages[-1]
        assert any(c.id == START_BOX and c.visible and c.checked for c in summary), summary
        assert installed(typed) == installed(f"C:\\{name_silent}")
        assert log_lines(typed, name) == log_lines(f"C:\\{name_silent}", name_silent)
    finally:
        remove(name)
        remove(name_silent)
        shutil.rmtree(wine_path_to_unix(typed), ignore_errors=True)


# Cancel on each page: the pages before it are passed with their forward buttons.
CANCEL_CASES = ["greeting", "password", "licence", "readme", "folder", "start-menu"]


@pytest.mark.parametrize("page", CANCEL_CASES)
def test_cancel_on_a_page_ends_with_12_and_installs_nothing(tmp_path, page):
    name = unique("Cancel")
    exe = make_product(tmp_path, name, 1)
    walk = Walk(exe)
    steps = [("greeting", GREETING_LINK, []), ("password", PASSWORD_FIELD, ["type", str(PASSWORD_FIELD), PASSWORD]),
             ("licence", DOCUMENT, []), ("readme", DOCUMENT, []), ("folder", SPACE_LINE, []), ("start-menu", BROWSE, [])]
    for step, control, commands in steps:
        walk.page(control).do(*commands)
        if step == page:
            walk.leave(CANCEL)
            break
        walk.leave(FORWARD)
    if page != "greeting":
        # The cancelled message (the greeting's decline shows none).
        walk.page(BOX_TEXT).leave(1)
    try:
        run, code, err = walk.run()
        assert run.code == 0, run
        assert code == 12, err
        # The folder checks may have made the (empty) folder; nothing is in it.
        root = wine_path_to_unix(f"C:\\{name}")
        assert not root.exists() or not any(root.rglob("*")), list(root.rglob("*"))
    finally:
        remove(name)


def refused_then_cancelled(walk, name, box, message):
    """Runs a walk that was refused once and then cancelled: exit 12, and the refusal's box (the
    page list at `box`) says `message`. Returns the page lists; the product is removed."""
    try:
        run, code, err = walk.run()
        assert run.code == 0, run
        assert code == 12, err
        pages = lists(run)
        assert [c.text for c in pages[box][1] if c.id == BOX_TEXT] == [message], pages[box]
        return pages
    finally:
        remove(name)


# While the wizard waits, the installer's name is given to another installer, as anyone who may
# write to the folder of a download could do. The run reads the file it started from through the
# handle it opened first: its own files are installed, and the uninstaller is made from it.
@pytest.mark.parametrize("keep", [False, True], ids=["stripped-uninstaller", "whole-copy-uninstaller"])
def test_a_run_reads_the_file_it_started_from_when_its_name_is_given_to_another(tmp_path, keep):
    name = unique("Swapped")
    sections = "[uninstall]\nkeep_installation_data = true\n" if keep else ""
    theirs = tmp_path / "theirs"
    (tmp_path / "ours").mkdir()
    theirs.mkdir()
    ours = make_product(tmp_path / "ours", name, 1, password=False, sections=sections)
    original = ours.read_bytes()
    make_product(theirs, name, 1, password=False, sections=sections)
    (theirs / "files/app.txt").write_bytes(os.urandom(4096))
    impostor = pack_project_file(theirs / "product.toml")

    def swap():
        ours.rename(ours.with_name("renamed.exe"))
        shutil.copyfile(impostor, ours)

    walk = Walk(ours)
    walk.page(GREETING_LINK).meanwhile(swap).page(GREETING_LINK).leave(FORWARD)
    for control in (DOCUMENT, DOCUMENT, SPACE_LINE, BROWSE):
        walk.page(control).leave(FORWARD)
    walk.page(BAR).do("wait-gone", "300000")
    walk.page(START_BOX).leave(FORWARD)
    try:
        run, code, err = walk.run()
        assert run.code == 0, run
        assert code == 0, err
        folder = wine_path_to_unix(f"C:\\{name}")
        assert (folder / "app.txt").read_bytes() == b"x" * 4096
        expected = original
        if not keep:
            stripped = tmp_path / "stripped.exe"
            p = subprocess.run([str(NATIVE_TOOLS / "strip_installer"), str(ours.with_name("renamed.exe")),
                                "-o", str(stripped)], capture_output=True, text=True)
            assert p.returncode == 0, p.stderr
            expected = stripped.read_bytes()
        assert (folder / "uninstall.exe").read_bytes() == expected
    finally:
        remove(name)


def test_wrong_password_is_refused_with_its_message(tmp_path):
    name = unique("Password")
    exe = make_product(tmp_path, name, 2)
    walk = Walk(exe)
    walk.page(GREETING_LINK).leave(FORWARD)
    walk.page(PASSWORD_FIELD).do("type", str(PASSWORD_FIELD), "open sesame", "press", str(FORWARD))
    walk.page(BOX_TEXT, "wizard-wrong-password").leave(1)
    walk.page(PASSWORD_FIELD).do("type", str(PASSWORD_FIELD), PASSWORD).leave(FORWARD)
    walk.page(DOCUMENT).leave(CANCEL)
    walk.page(BOX_TEXT).leave(1)
    pages = refused_then_cancelled(walk, name, 2, "The password is not correct. Please try again.")
    assert pages[2][0]["title"] == "Error"


def test_unusable_folder_gets_its_message_and_the_page_again(tmp_path):
    name = unique("Folder")
    exe = make_product(tmp_path, name, 0, password=False)
    walk = Walk(exe)
    walk.page(BOX_TEXT).leave(1)
    walk.page(DOCUMENT).leave(FORWARD)
    walk.page(DOCUMENT).leave(FORWARD)
    walk.page(SPACE_LINE).do("type", str(FOLDER), "K:\\Nowhere", "press", str(FORWARD))
    walk.page(BOX_TEXT, "wizard-folder-refused").leave(1)
    walk.page(SPACE_LINE).leave(CANCEL)
    walk.page(BOX_TEXT).leave(1)
    pages = refused_then_cancelled(walk, name, 4, "Drive K: is not available. Please choose another folder.")
    # The page came back with the typed text.
    assert [c.text for c in pages[5][1] if c.id == FOLDER] == ["K:\\Nowhere"]


def test_progress_page_answers_while_files_are_written(tmp_path):
    name = unique("Busy")
    exe = make_product(tmp_path, name, 2, big=True, password=False)
    walk = Walk(exe)
    walk.page(GREETING_LINK).leave(FORWARD)
    walk.page(DOCUMENT).leave(FORWARD)
    walk.page(DOCUMENT).leave(FORWARD)
    walk.page(SPACE_LINE).leave(FORWARD)
    walk.page(BROWSE).leave(FORWARD)
    # A quarter of a second on a real computer. The emulated test machine runs x86 code several
    # times slower and shares its processors with whatever else runs (answers of a second were
    # seen there beside a second machine), so its bound is two seconds: still far below the time
    # writing the big file takes there, which a page on the writing thread would miss.
    bound = 2000 if os.environ.get("HALBERD_EMULATED") else 250
    walk.page(BAR).do("probe", str(bound))
    walk.page(START_BOX).leave(FORWARD)
    try:
        run, code, err = walk.run()
        assert run.code == 0, run.stdout + run.stderr
        assert code == 0, err
        probed = re.search(r"probed (\d+) slowest (\d+)", run.stdout)
        assert probed and int(probed.group(1)) >= 5, run.stdout
    finally:
        remove(name)


def test_every_page_fits_at_144_dpi(tmp_path):
    """The banner layout at 144 dots per inch: the pages grow with the font and every caption
    still fits its button."""
    from test_look import set_dpi
    name = unique("Dpi")
    typed = f"C:\\{name}"
    exe = make_product(tmp_path, name, 2)
    set_dpi(144)
    try:
        walk = Walk(exe)
        walk_every_page(walk, 2, typed, "dpi144-")
        run, code, err = walk.run()
        assert run.code == 0, run
        assert code == 0, err
        for window, controls in lists(run):
            assert window["dpi"] == "144", window
            for c in controls:
                if c.visible and c.cls.lower() == "button":
                    assert c.fits, (window, c)
    finally:
        set_dpi(96)
        remove(name)
