#!/usr/bin/env python3
"""Frame cost of the screen saver's show, build against build, beside xscreensaver's GL hacks.

    tests/bench/frame-cost.py [options] BUILD [BUILD...]

Each BUILD is a build folder (its saver/OvalonSaver is played) or an OvalonSaver executable. On one
virtual X server (1280x1024 unless told otherwise) every program plays examples/demo.ovp full
screen, with the example's feed served on 127.0.0.1, for a number of seconds; the programs take
turns, round after round (the order reversed every other round), and the medians are reported:

  first frame   milliseconds from the exec to the first buffer swap (libraries loaded, shaders
                compiled, first frame drawn)
  first drawn   milliseconds from the exec to the first swap of a frame with more than one colour:
                the first frame that shows more than the cleared background
  ms/frame      CPU time of the process per frame drawn, after a warm-up
  fps           frames drawn per second in the same window
  X ms/frame    CPU time of the X server per frame (it takes every frame's pixels)
  RSS MB        resident memory once it has settled: sampled after the measured window until it has
                not grown for --settle seconds, and not before --memory-after seconds from the exec
                (the show's later items load their texts, pictures and feed as the sequence reaches
                them), at most until --memory-limit seconds
  RSS s         seconds from the exec at which resident memory last grew

Frames are counted by a small preloaded library that counts the program's buffer swaps, so every
program is measured the same way, whatever it is built with; until a frame has been drawn, it reads each
frame back before its swap to tell. xscreensaver's glmatrix and
glslideshow (Debian package xscreensaver-gl) run beside the builds when installed; the script says
so when they are not. Timings depend on the machine and its load: compare the columns of one run,
never figures of different runs."""
import argparse
import math
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
HERE = Path(__file__).resolve().parent
HACK_DIRS = [Path("/usr/libexec/xscreensaver"), Path("/usr/lib/xscreensaver")]
HACKS = ["glmatrix", "glslideshow"]
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def build_tools(work):
    """The preloaded frame counter and the exec-stamping launcher, built from frame-record.c."""
    source = HERE / "frame-record.c"
    cc = shutil.which("cc") or shutil.which("gcc") or shutil.which("clang")
    if not cc:
        sys.exit("frame-cost: no C compiler (cc) to build the frame counter")
    library, launcher = work / "libframe-record.so", work / "frame-record"
    subprocess.run([cc, "-O2", "-shared", "-fPIC", "-o", library, source, "-ldl"], check=True)
    subprocess.run([cc, "-O2", "-DFRAME_RECORD_LAUNCHER", "-o", launcher, source], check=True)
    return library, launcher


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_xvfb(size):
    read, write = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{size}x24", "-noreset", "-nolisten", "tcp"],
        pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    deadline = time.monotonic() + 30
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        chunk = os.read(read, 16)
        if not chunk:
            break
        number += chunk
    os.close(read)
    if not number.strip():
        server.kill()
        sys.exit("frame-cost: Xvfb did not start")
    return server, ":" + number.decode().strip()


def serve_examples(work):
    """A copy of examples/ whose feed address names a free port, served on it."""
    examples = work / "examples"
    shutil.copytree(ROOT / "examples", examples)
    port = free_port()
    project = examples / "demo.ovp"
    project.write_bytes(project.read_bytes().replace(b"127.0.0.1:8765", b"127.0.0.1:%d" % port))
    server = subprocess.Popen(
        [sys.executable, "-m", "http.server", str(port), "--bind", "127.0.0.1", "--directory", examples],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
            return server, project
        except OSError:
            time.sleep(0.1)
    server.kill()
    sys.exit("frame-cost: the feed server did not start")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS   # utime + stime


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def read_record(path):
    try:
        data = path.read_bytes()
    except OSError:
        return None
    if len(data) < 48:
        return None
    exec_ns, frames, first_ns, last_ns, drawn_ns, _ = (int.from_bytes(data[i:i + 8], "little")
                                                       for i in range(0, 48, 8))
    return exec_ns, frames, first_ns, last_ns, drawn_ns


def end(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def settled_rss(pid, started, after, settle, limit):
    """Resident memory once it has not grown by more than 1 MB for settle seconds, and no sooner than
    after seconds from started (at most until limit seconds): the last sample and the seconds from started
    at which it last grew."""
    rss = mark = rss_mb(pid)
    grew = time.monotonic() - started
    while True:
        now = time.monotonic() - started
        if now >= limit or (now >= after and now - grew >= settle):
            return rss, grew
        time.sleep(0.25)
        rss = rss_mb(pid)
        if rss > mark + 1:
            mark, grew = rss, time.monotonic() - started


def run_once(argv, cwd, env, record, xserver, seconds, warmup, launcher, memory):
    record.unlink(missing_ok=True)
    started = time.monotonic()
    process = subprocess.Popen([launcher, *argv], cwd=cwd, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 30
        while True:
            state = read_record(record)
            if state and state[1] > 0:
                break
            if process.poll() is not None or time.monotonic() > deadline:
                return None
            time.sleep(0.005)
        first_frame_ms = (state[2] - state[0]) / 1e6
        while not state[4] and process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.005)
            state = read_record(record)
        first_drawn_ms = (state[4] - state[0]) / 1e6 if state[4] else float("nan")
        time.sleep(warmup)
        cpu0, x0, frames0, t0 = cpu_seconds(process.pid), cpu_seconds(xserver.pid), read_record(record)[1], \
            time.monotonic()
        time.sleep(seconds)
        cpu1, x1, frames1, t1 = cpu_seconds(process.pid), cpu_seconds(xserver.pid), read_record(record)[1], \
            time.monotonic()
        rss, rss_seconds = settled_rss(process.pid, started, *memory)
    except (FileNotFoundError, ProcessLookupError):
        return None
    finally:
        end(process)
    frames = max(frames1 - frames0, 1)
    return {
        "first frame": first_frame_ms,
        "first drawn": first_drawn_ms,
        "ms/frame": (cpu1 - cpu0) * 1000 / frames,
        "fps": (frames1 - frames0) / (t1 - t0),
        "CPU %": (cpu1 - cpu0) * 100 / (t1 - t0),
        "X ms/frame": (x1 - x0) * 1000 / frames,
        "RSS MB": rss,
        "RSS s": rss_seconds,
    }


def median(values):
    """The median of the values that are numbers (nan when none is)."""
    known = [v for v in values if not math.isnan(v)]
    return statistics.median(known) if known else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("builds", nargs="+", help="build folders or OvalonSaver executables")
    parser.add_argument("--seconds", type=float, default=20, help="measured seconds per run (20)")
    parser.add_argument("--warmup", type=float, default=3, help="seconds after the first frame not measured (3)")
    parser.add_argument("--rounds", type=int, default=3, help="rounds (3)")
    parser.add_argument("--memory-after", type=float, default=60,
                        help="seconds from the exec before resident memory counts as settled (60)")
    parser.add_argument("--settle", type=float, default=10,
                        help="seconds without growth after which resident memory counts as settled (10)")
    parser.add_argument("--memory-limit", type=float, default=240,
                        help="seconds from the exec after which resident memory is taken as it is (240)")
    parser.add_argument("--size", default="1280x1024", help="screen size of the virtual X server")
    parser.add_argument("--no-hacks", action="store_true", help="leave xscreensaver's hacks out")
    args = parser.parse_args()

    programs = []   # (label, argv)
    for i, build in enumerate(args.builds):
        path = Path(build).resolve()
        saver = path / "saver" / "OvalonSaver" if path.is_dir() else path
        if not os.access(saver, os.X_OK):
            sys.exit(f"frame-cost: no OvalonSaver at {saver}")
        programs.append((f"build {i + 1}", [str(saver), "/s"]))
    missing = []
    for hack in [] if args.no_hacks else HACKS:
        found = next((d / hack for d in HACK_DIRS if (d / hack).is_file()), None)
        if found:
            programs.append((hack, [str(found), "-root"]))
        else:
            missing.append(hack)

    work = Path(tempfile.mkdtemp(prefix="frame-cost-"))
    xvfb = feed = None
    try:
        library, launcher = build_tools(work)
        xvfb, display = start_xvfb(args.size)
        feed, project = serve_examples(work)
        runtime = work / "runtime"
        runtime.mkdir(mode=0o700)
        registry = work / "registry.ini"
        escaped = str(project).replace("\\", "\\\\").replace('"', '\\"')
        registry.write_text(f'[OvalonSaver]\n"ProjectFileEdit.Text"="{escaped}"\n')
        env = dict(os.environ, DISPLAY=display, OVALON_REGISTRY_FILE=str(registry), XDG_RUNTIME_DIR=str(runtime),
                   XDG_CONFIG_HOME=str(work / "config"), HOME=str(work), LD_PRELOAD=str(library),
                   FRAME_COST_RECORD=str(work / "record"))
        env.pop("QT_QPA_PLATFORM", None)

        results = {label: [] for label, _ in programs}
        for round_ in range(args.rounds):
            order = programs if round_ % 2 == 0 else programs[::-1]
            for label, argv in order:
                result = run_once(argv, project.parent, env, work / "record", xvfb, args.seconds, args.warmup,
                                  launcher, (args.memory_after, args.settle, args.memory_limit))
                if result:
                    results[label].append(result)
                print(f"round {round_ + 1} {label}: " +
                      (", ".join(f"{k} {v:.1f}" for k, v in result.items()) if result else "no frame"),
                      file=sys.stderr, flush=True)
    finally:
        for process in (feed, xvfb):
            if process:
                end(process)
        shutil.rmtree(work, ignore_errors=True)

    print(f"frame cost at {args.size}, {args.rounds} rounds of {args.seconds:g} s, medians")
    for i, build in enumerate(args.builds):
        print(f"  build {i + 1}: {build}")
    if missing:
        print(f"  not installed (package xscreensaver-gl): {', '.join(missing)}")
    columns = ["first frame", "first drawn", "ms/frame", "fps", "CPU %", "X ms/frame", "RSS MB", "RSS s"]
    print(f"{'program':<14}" + "".join(f"{c:>13}" for c in columns))
    base = None
    for label, _ in programs:
        runs = results[label]
        if not runs:
            print(f"{label:<14}  no frame drawn")
            continue
        medians = {c: median(r[c] for r in runs) for c in columns}
        base = base or medians
        print(f"{label:<14}" + "".join(f"{medians[c]:>13.1f}" for c in columns))
        if medians is not base and label.startswith("build"):
            print(f"{'  ratio':<14}" + "".join(f"{medians[c] / base[c]:>13.2f}" if base[c] and not math.isnan(base[c]) else f"{'':>13}"
                                              for c in columns))


if __name__ == "__main__":
    main()
