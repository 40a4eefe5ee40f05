#!/usr/bin/env python3
"""Time and memory of vandrel-batch --accurate on sources whose #if groups grow: are they linear?

Two shapes, each at x1, x10 and x100 of a base size:
  nested: N levels of #ifdef L<i>, a definition in each level (each definition stands under
          all the groups around it);
  chain:  one #if V == 0 / #elif V == i ... group of N branches, a definition in each.
Each input is run RUNS times (default 7) by the accurate path and by the classic rules (the
floor: the same bytes read, no groups followed), the two alternating; the figures are the min
and the median of the wall time, the peak resident memory (max RSS, by GNU time), the
output's size, and the ratio of each step to the one before (linear: about 10; the bound is 12).

With CORPUS_DIR (of shared/corpus.sh), it also times `-j1 @medium.files` by both paths, the
two alternating (RUNS x 3 runs each), for the bound of --accurate -j1 to classic -j1: 1.5.

usage: bench/condition_scaling.py [BUILD_DIR [CORPUS_DIR]]
"""
import os
import statistics
import sys
import tempfile
import time

RUNS = int(os.environ.get("RUNS", "7"))
BASE = {"nested": 160, "chain": 1000}   # x100 of nested stays below the scanner's nesting bound


def nested(levels):
    lines = []
    for i in range(levels):
        lines.append(f"#ifdef LEVEL_{i}")
        lines.append(f"int level_{i}(int x) {{ return x + {i}; }}")
    lines.extend("#endif" for _ in range(levels))
    return "\n".join(lines) + "\n"


def chain(branches):
    lines = []
    for i in range(branches):
        lines.append(f"#if VARIANT == {i}" if i == 0 else f"#elif VARIANT == {i}")
        lines.append(f"int variant_{i}(int x) {{ return x * {i}; }}")
    lines.append("#endif")
    return "\n".join(lines) + "\n"


def peak_memory(command):
    """Max RSS in KiB of one run, by GNU time: a child forked or spawned from this interpreter
    would count the interpreter's own pages."""
    with tempfile.NamedTemporaryFile("r") as report:
        os.system(" ".join(["/usr/bin/time", "-f", "%M", "-o", report.name, *command]) + " >/dev/null 2>&1")
        return int(report.read().split()[-1])


def run(command):
    """Seconds of one run."""
    null = [(os.POSIX_SPAWN_OPEN, fd, os.devnull, os.O_WRONLY, 0) for fd in (1, 2)]
    start = time.perf_counter()
    pid = os.posix_spawn(command[0], command, os.environ, file_actions=null)
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        raise SystemExit(f"{' '.join(command)} failed")
    return elapsed


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    batch = os.path.join(build, "bin", "vandrel-batch")
    print("| input | size | accurate min / median | classic min / median | accurate max RSS | "
          "header | step: time (min), memory, header |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    with tempfile.TemporaryDirectory() as scratch:
        for shape, make in (("nested", nested), ("chain", chain)):
            previous = None
            for scale in (1, 10, 100):
                count = BASE[shape] * scale
                source = os.path.join(scratch, f"{shape}{scale}.c")
                with open(source, "w") as f:
                    f.write(make(count))
                out = os.path.join(scratch, "out.h")
                accurate = [batch, "-j1", "--accurate", "--lf", "-o", out, source]
                classic = [batch, "-j1", "--lf", "-o", os.path.join(scratch, "classic.h"), source]
                times = {"accurate": [], "classic": []}
                for _ in range(RUNS):   # alternated, so that a load on the machine meets both alike
                    for mode, command in (("accurate", accurate), ("classic", classic)):
                        if os.path.exists(command[command.index("-o") + 1]):
                            os.unlink(command[command.index("-o") + 1])
                        times[mode].append(run(command))
                os.unlink(out)
                memory = peak_memory(accurate)
                header = os.path.getsize(out)
                a_min, a_med = min(times["accurate"]), statistics.median(times["accurate"])
                c_min, c_med = min(times["classic"]), statistics.median(times["classic"])
                step = "-"
                if previous is not None:
                    step = (f"{a_min / previous[0]:.1f}x, {memory / previous[1]:.1f}x, "
                            f"{header / previous[2]:.1f}x")
                previous = (a_min, memory, header)
                print(f"| {shape} x{scale} ({count}) | {os.path.getsize(source) // 1024} KiB | "
                      f"{1000 * a_min:.1f} / {1000 * a_med:.1f} ms | {1000 * c_min:.1f} / {1000 * c_med:.1f} ms | "
                      f"{memory / 1024:.1f} MiB | {header // 1024} KiB | {step} |")
        if len(sys.argv) > 2:
            medium(batch, os.path.abspath(sys.argv[2]), scratch)
    return 0


def medium(batch, corpus, scratch):
    commands = {"classic": [batch, "-j1", "-o", os.path.join(scratch, "classic.h"), "@medium.files"],
                "accurate": [batch, "-j1", "--accurate", "-o", os.path.join(scratch, "accurate.h"), "@medium.files"]}
    times = {mode: [] for mode in commands}
    here = os.getcwd()
    os.chdir(corpus)
    try:
        for mode, command in commands.items():   # a warm-up run each
            run(command)
        for _ in range(3 * RUNS):
            for mode, command in commands.items():
                times[mode].append(run(command))
    finally:
        os.chdir(here)
    c, a = times["classic"], times["accurate"]
    print()
    print("| medium, -j1 | min | median |")
    print("|---|---:|---:|")
    print(f"| classic | {1000 * min(c):.1f} ms | {1000 * statistics.median(c):.1f} ms |")
    print(f"| --accurate | {1000 * min(a):.1f} ms | {1000 * statistics.median(a):.1f} ms |")
    print(f"| ratio | {min(a) / min(c):.2f} | {statistics.median(a) / statistics.median(c):.2f} |")


if __name__ == "__main__":
    sys.exit(main())
