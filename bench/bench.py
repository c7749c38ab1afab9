#!/usr/bin/env python3
"""make bench: Halberd against NSIS on the same payloads, side by side, under Wine.

Packs each payload of bench/payload.py (standard, large, and the real files: programs, about
120 MB of real 32-bit Windows DLLs and programs, and small-files, 10,000 pieces of real
documentation) with halberd-pack and with makensis (LZMA solid), then runs the
silent installs and uninstalls of both alternately (A B A B ..., in a warmed-up Wine prefix) and
prints one table of medians with the ratio Halberd / NSIS measured in this run, and Halberd's
wizard install (walked by the window driver) against its silent one. The Wine prefix, and with it
every install, is on a memory file system when there is one (see work_folder). Nothing here is a
test: no figure is asserted.

Environment: HALBERD_BENCH_PAIRS (default 3), HALBERD_BENCH_SCALE (default 1.0; a fraction of the
payload sizes for a quick try), HALBERD_BENCH_LARGE=0 skips the 1.5 GB payload, HALBERD_BENCH_REAL=0
skips the two payloads of real files and HALBERD_BENCH_REAL=sizes gives them their sizes and pack
times without the install runs, HALBERD_BENCH_WORK a folder for the Wine prefix instead of the
memory file system, HALBERD_BENCH_PACK a pack tool to time instead of the release build made in
build/bench-pack, HALBERD_BENCH_STUB an installer stub to pack instead of the Windows build's (a
variant to compare).

bench/sizes.py compares installer sizes alone, under several chunk sizes and presets, with the
unpacker's memory, natively (no Windows program runs).
"""
import collections
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "build", "bench")
# The pack tool is timed as publishers run it: a release build, not the sanitizer build of the tests.
PACK_BUILD = os.path.join(ROOT, "build", "bench-pack")
PACK = os.environ.get("HALBERD_BENCH_PACK", os.path.join(PACK_BUILD, "bin", "halberd-pack"))
STUB = os.environ.get("HALBERD_BENCH_STUB", os.path.join(ROOT, "build", "win32", "bin", "halberd-setup.exe"))
PAIRS = int(os.environ.get("HALBERD_BENCH_PAIRS", "3"))
SCALE = float(os.environ.get("HALBERD_BENCH_SCALE", "1.0"))
LARGE = os.environ.get("HALBERD_BENCH_LARGE", "1") != "0"
REAL = os.environ.get("HALBERD_BENCH_REAL", "1")  # 1: sizes and timings, sizes: no installs, 0: none


def work_folder():
    """Where the Wine prefix lives, and with it every install target and extraction file: a memory
    file system when the machine has one with room, so that both installers meet the same file
    system and no disk's manners. On this kind of machine the disk is ext4 without a journal, whose
    inode allocator passes over every inode deleted in the last one to six minutes: each new file
    of an install that follows an uninstall of 10,000 files cost a scan of them, which made the
    same installer take from 6 to 13 s. HALBERD_BENCH_WORK names another folder."""
    if "HALBERD_BENCH_WORK" in os.environ:
        return os.environ["HALBERD_BENCH_WORK"]
    memory = "/dev/shm"
    if os.path.isdir(memory) and os.access(memory, os.W_OK):
        room = os.statvfs(memory)
        if room.f_bavail * room.f_frsize >= (12 << 30):
            return os.path.join(memory, "halberd-bench")
    return OUT


WORK = work_folder()
PREFIX = os.path.join(WORK, "wineprefix")
TEMPLATE = os.environ.get("HALBERD_WINEPREFIX", "/opt/halberd-deps/wineprefix")
ENV = dict(os.environ, WINEPREFIX=PREFIX, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")

NSIS_SCRIPT = r'''Unicode true
Name "Bench {name}"
OutFile "{out}"
InstallDir "$PROGRAMFILES\Bench {name}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
{body}
'''
NSIS_BODY = r'''Section
  SetOutPath "$INSTDIR"
  File /r "{src}\*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
SectionEnd
Section "Uninstall"
  RMDir /r "$INSTDIR"
SectionEnd'''


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


Timing = collections.namedtuple("Timing", "seconds peak cpu steal")


def stolen_seconds():
    """Processor time the machine's host gave to others (the steal column of /proc/stat): on a
    shared virtual machine the wall times of a run grow with it."""
    with open("/proc/stat") as f:
        fields = f.readline().split()
    return int(fields[8]) / os.sysconf("SC_CLK_TCK") if len(fields) > 8 else 0.0


def timed(cmd, watch_name=None):
    """Runs cmd; returns its wall seconds, the peak resident memory in MB of the Windows process
    named watch_name (or None), the processor seconds of the process itself (Wine's server, which
    serves every process, not counted) and the seconds the machine's host took away meanwhile.
    Under Wine each Windows process is one Linux process, so its VmHWM is the installer's own
    peak."""
    peak = [0]
    done = threading.Event()

    def watch():
        while not done.is_set():
            for pid in os.listdir("/proc"):
                if not pid.isdigit():
                    continue
                try:
                    with open(f"/proc/{pid}/cmdline", "rb") as f:
                        cmdline = f.read()
                    if watch_name.encode() not in cmdline.split(b"\0")[0]:
                        continue
                    with open(f"/proc/{pid}/status") as f:
                        for line in f:
                            if line.startswith("VmHWM:"):
                                peak[0] = max(peak[0], int(line.split()[1]))
                except OSError:
                    pass
            time.sleep(0.02)

    watcher = threading.Thread(target=watch) if watch_name else None
    if watcher:
        watcher.start()
    stolen = stolen_seconds()
    start = time.monotonic()
    process = subprocess.Popen(cmd, env=ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - start
    stolen = stolen_seconds() - stolen
    process.returncode = os.waitstatus_to_exitcode(status)
    done.set()
    if watcher:
        watcher.join()
    if process.returncode != 0:
        print(f"  note: {' '.join(cmd)} exited with {process.returncode}", file=sys.stderr)
    return Timing(seconds, peak[0] / 1024 if peak[0] else None, usage.ru_utime + usage.ru_stime, stolen)


def to_windows(path):
    return "Z:" + path.replace("/", "\\")


def build_pack_tool(extra_targets=()):
    if "HALBERD_BENCH_PACK" in os.environ and not extra_targets:
        return
    if not os.path.exists(os.path.join(PACK_BUILD, "build.ninja")):
        launcher = ["-DCMAKE_C_COMPILER_LAUNCHER=ccache", "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"] if shutil.which("ccache") else []
        run(["cmake", "-S", ROOT, "-B", PACK_BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
             "-DHALBERD_SANITIZE=OFF", "-DHALBERD_TESTS=OFF"] + launcher, stdout=subprocess.DEVNULL)
    targets = list(extra_targets) if "HALBERD_BENCH_PACK" in os.environ else ["halberd-pack", *extra_targets]
    run(["ninja", "-C", PACK_BUILD, *targets], stdout=subprocess.DEVNULL)


def halberd_name(kind):
    """The product name Halberd's installer of a payload gets: one without blanks, which Wine
    would quote whole on the uninstaller's command line."""
    return f"Bench-{kind}"


def halberd_uninstall(uninstaller, name):
    """The uninstaller as the registration's QuietUninstallString starts it: automatic, for the
    product's name."""
    return ["wine", uninstaller, "/a", f"/u:{name}"]


def pack_halberd(src, out, name):
    start = time.monotonic()
    run([PACK, "--files", src, "--name", name, "-o", out, "--stub", STUB], stdout=subprocess.DEVNULL)
    return time.monotonic() - start


def pack_nsis(src, out, name, body=True):
    script = os.path.join(OUT, f"{name}.nsi")
    text = NSIS_SCRIPT.format(name=name, out=out, body=NSIS_BODY.format(src=src) if body else
                              "Section\nSectionEnd")
    with open(script, "w") as f:
        f.write(text)
    start = time.monotonic()
    run(["makensis", "-V1", script], stdout=subprocess.DEVNULL)
    return time.monotonic() - start


def fresh_prefix():
    subprocess.run(["wineserver", "-k"], env=ENV, stderr=subprocess.DEVNULL)
    shutil.rmtree(PREFIX, ignore_errors=True)
    shutil.copytree(TEMPLATE, PREFIX, symlinks=True)
    # The persistent server must not inherit our output, or a reader of it would wait for its end.
    subprocess.run(["wineserver", "-p"], env=ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    # Warm-up: start Wine's services once so the first timed run does not pay for them.
    subprocess.run(["wine", "cmd", "/c", "exit"], env=ENV, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # No window manager runs on the bench's display: told so, Wine does not wait two seconds for one
    # whenever a wizard page is destroyed, which a real desktop does not cost.
    subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f"],
                   env=ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Product:
    def __init__(self, label, installer, name=""):
        self.label = label
        self.installer = installer
        self.name = name  # the product's name, for Halberd's uninstaller
        self.install = []
        self.install_cpu = []
        self.uninstall = []
        self.memory = []


def one_round(product, target_linux, round_index):
    target = to_windows(target_linux)
    exe = os.path.basename(product.installer)
    if product.label == "Halberd":
        cmd = ["wine", product.installer, "/silent", f'/d:{target}']
    else:
        cmd = ["wine", product.installer, "/S", f"/D={target}"]
    install = timed(cmd, exe)
    product.install.append(install.seconds)
    product.install_cpu.append(install.cpu)
    if install.peak:
        product.memory.append(install.peak)
    removal = None
    if product.label == "NSIS":
        removal = timed(["wine", os.path.join(target_linux, "uninstall.exe"), "/S", f"_?={target}"])
    else:
        uninstaller = os.path.join(target_linux, "uninstall.exe")
        if os.path.exists(uninstaller):
            removal = timed(halberd_uninstall(uninstaller, product.name))
    if removal is not None:
        product.uninstall.append(removal.seconds)
    # Every run's time, not only the medians: a stall shows here, and so does a host that took the
    # processors away.
    print(f"  {product.label:<8} round {round_index}: install {install.seconds:.2f} s (processor {install.cpu:.2f} s, "
          f"host took {install.steal:.1f} s), uninstall {'n/a' if removal is None else f'{removal.seconds:.2f} s'}, "
          f"peak {install.peak or 0:.1f} MB", flush=True)
    set_aside(target_linux, round_index)


def set_aside(target_linux, round_index):
    """What an uninstall left: deleted on a memory file system; on a disk renamed aside, since its
    deletion would slow the next run's new files (see work_folder)."""
    if not os.path.exists(target_linux):
        return
    if WORK == OUT:
        os.rename(target_linux, f"{target_linux}.done{round_index}")
    else:
        shutil.rmtree(target_linux, ignore_errors=True)


def median(values):
    return statistics.median(values) if values else None


def fmt(value, unit):
    if value is None:
        return "n/a"
    if unit == "MB":
        return f"{value:.1f} MB"
    if unit == "B":
        return f"{value / (1 << 20):.1f} MB" if value >= 1 << 20 else f"{value / 1024:.1f} KB"
    return f"{value:.2f} s"


def ratio(a, b):
    return f"{a / b:.2f}" if a is not None and b else "n/a"


def measure(kind, src, installs=True):
    name = f"{kind}"
    h_exe = os.path.join(OUT, f"halberd-{kind}.exe")
    n_exe = os.path.join(OUT, f"nsis-{kind}.exe")
    pack_h, pack_n = [], []
    for i in range(2):  # packing alternates too; the median of two
        pack_h.append(pack_halberd(src, h_exe, halberd_name(kind)))
        pack_n.append(pack_nsis(src, n_exe, name))
    if not installs:
        return [
            ("installer size", os.path.getsize(h_exe), os.path.getsize(n_exe), "B"),
            ("pack time", median(pack_h), median(pack_n), "s"),
        ]
    fresh_prefix()
    drive_c = os.path.join(PREFIX, "drive_c")
    h, n = Product("Halberd", h_exe, halberd_name(kind)), Product("NSIS", n_exe)
    for i in range(PAIRS):
        for product in (h, n):
            one_round(product, os.path.join(drive_c, f"bench-{product.label}-{i}"), i)
    sets = [os.path.join(drive_c, d) for d in os.listdir(drive_c) if d.startswith("bench-")]
    for d in sets:
        shutil.rmtree(d, ignore_errors=True)
    rows = [
        ("installer size", os.path.getsize(h_exe), os.path.getsize(n_exe), "B"),
        ("pack time", median(pack_h), median(pack_n), "s"),
        ("install time", median(h.install), median(n.install), "s"),
        ("install CPU time", median(h.install_cpu), median(n.install_cpu), "s"),
        ("uninstall time", median(h.uninstall), median(n.uninstall), "s"),
        ("peak memory", median(h.memory), median(n.memory), "MB"),
    ]
    return rows


def display():
    """A display for the wizard: the caller's, or a virtual one started here (stopped at exit)."""
    if os.environ.get("DISPLAY"):
        return True
    if not shutil.which("Xvfb"):
        return False
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = os.read(read, 16).decode().strip()
    os.close(read)
    if not number:
        return False
    import atexit
    atexit.register(server.terminate)
    ENV["DISPLAY"] = f":{number}"
    return True


def interactive_against_silent(h_exe):
    """Medians of Halberd's silent install and its interactive one, where the window driver walks
    the wizard with the default buttons, alternately. The driver saves no pictures and looks for a
    new page every 10 ms while one is due, so what it adds is a quick user's reaction, not its own
    work; it starts the silent runs too, so its own start-up is on both sides."""
    driver = os.path.join(ROOT, "build", "win32", "bin", "window_driver.exe")
    if not os.path.exists(driver) or not display():
        return None, None
    fresh_prefix()
    drive_c = os.path.join(PREFIX, "drive_c")
    silent, interactive = [], []
    for i in range(PAIRS):
        for mode, times in (("silent", silent), ("interactive", interactive)):
            target_linux = os.path.join(drive_c, f"bench-{mode}-{i}")
            target = to_windows(target_linux)
            # Both are started by the driver, so both pay for its process; the silent run shows
            # no page for it to answer.
            args = ["/silent", f"/d:{target}"] if mode == "silent" else [f"/d:{target}"]
            cmd = ["wine", driver, "answer-all", "-", "--", to_windows(h_exe), *args]
            run_time = timed(cmd)
            times.append(run_time.seconds)
            print(f"  {mode} install {i + 1}: {run_time.seconds:.2f} s (host took {run_time.steal:.1f} s)", flush=True)
            uninstaller = os.path.join(target_linux, "uninstall.exe")
            if os.path.exists(uninstaller):
                subprocess.run(halberd_uninstall(uninstaller, halberd_name("standard")), env=ENV, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            set_aside(target_linux, i)
    return median(interactive), median(silent)


def physical_limit(src):
    archive = os.path.join(OUT, "payload.tar.xz")
    run(f"tar -C '{src}' -cf - . | xz -T1 -6 > '{archive}'", shell=True)
    dest = tempfile.mkdtemp(dir=WORK)
    start = time.monotonic()
    run(f"xz -d -T1 < '{archive}' | tar -x -C '{dest}'", shell=True)
    seconds = time.monotonic() - start
    shutil.rmtree(dest)
    return seconds


def main():
    os.makedirs(OUT, exist_ok=True)
    os.makedirs(WORK, exist_ok=True)
    print(f"Wine prefix, install targets and extraction files in {WORK}", flush=True)
    if not shutil.which("makensis"):
        sys.exit("makensis is missing: run scripts/setup.sh")
    if not os.path.exists(STUB):
        sys.exit("the installer stub is missing: run make win32")
    build_pack_tool()
    tables = []
    payloads = [("standard", os.path.join(OUT, "payload-standard"))]
    if LARGE:
        payloads.append(("large", os.path.join(OUT, "payload-large")))
    if REAL != "0":
        payloads += [("programs", os.path.join(OUT, "payload-programs")),
                     ("small-files", os.path.join(OUT, "payload-small-files"))]
    for kind, folder in payloads:
        print(f"== payload {kind} (scale {SCALE})", flush=True)
        run([sys.executable, os.path.join(ROOT, "bench", "payload.py"), kind, folder, "--scale", str(SCALE)])
        src = os.path.join(OUT, f"src-{kind}")
        # The pack tools see the payload without the stamp file.
        shutil.rmtree(src, ignore_errors=True)
        shutil.copytree(folder, src, ignore=shutil.ignore_patterns(".payload-stamp"), copy_function=os.link)
        installs = kind in ("standard", "large") or REAL != "sizes"
        tables.append((kind, measure(kind, src, installs)))
        if kind == "standard":
            limit = physical_limit(src)
            wizard, silent = interactive_against_silent(os.path.join(OUT, "halberd-standard.exe"))

    empty = os.path.join(OUT, "empty")
    os.makedirs(empty, exist_ok=True)
    with open(os.path.join(empty, "empty.txt"), "w"):
        pass
    pack_halberd(empty, os.path.join(OUT, "halberd-empty.exe"), "Empty")
    pack_nsis(empty, os.path.join(OUT, "nsis-empty.exe"), "empty")
    stub_h = os.path.getsize(os.path.join(OUT, "halberd-empty.exe"))
    stub_n = os.path.getsize(os.path.join(OUT, "nsis-empty.exe"))

    subprocess.run(["wineserver", "-k"], env=ENV, stderr=subprocess.DEVNULL)
    if WORK != OUT:
        shutil.rmtree(WORK, ignore_errors=True)  # memory, not disk
    print()
    print(f"Halberd against NSIS 3 (LZMA solid), medians of {PAIRS} alternating pairs under Wine")
    print(f"{'payload':<11} {'measure':<16} {'Halberd':>12} {'NSIS':>12} {'Halberd/NSIS':>13}")
    for kind, rows in tables:
        for label, a, b, unit in rows:
            print(f"{kind:<11} {label:<16} {fmt(a, unit):>12} {fmt(b, unit):>12} {ratio(a, b):>13}")
    print(f"{'empty':<11} {'stub overhead':<16} {fmt(stub_h, 'B'):>12} {fmt(stub_n, 'B'):>12} {ratio(stub_h, stub_n):>13}")
    print(f"{'standard':<11} {'physical limit':<16} {fmt(limit, 's'):>12}   (xz -d -T1 | tar -x of the same files)")
    print(f"{'standard':<11} {'wizard install':<16} {fmt(wizard, 's'):>12} {fmt(silent, 's'):>12} {ratio(wizard, silent):>13}"
          "   (Halberd's wizard walked by the window driver, against its silent install)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
