#!/usr/bin/env python3
"""Ratio tables from a dazo_bench run, as Markdown.

Runs dazo_bench --benchmark_format=json (or reads a saved JSON file) and
prints, for each SCENE/VARIANT, every engine's time divided by a reference
engine's time: lower is faster, 1.00 is the reference. The path scenes use
--ref (agg by default); FillRect uses memset (the bandwidth bound) and cairo,
and marks the aims set for it: opaque within 1.25x of memset, translucent no
slower than Cairo.

  bench/report.py                          # runs build/bench/dazo_bench
  bench/report.py --json run.json          # a saved run
  bench/report.py --save run.json -- --benchmark_filter=FillPoly --benchmark_repetitions=5

Arguments after -- go to dazo_bench. With repetitions the median of each
benchmark's runs is used. Entries that dazo_bench labelled "not drawing" are
marked with a dagger: their time measures no drawing.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
FILLRECT_AIMS = {"opaque": ("memset", 1.25), "alpha": ("cairo", 1.00)}


def find_binary():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for folder in ("build", "build-bench"):
        path = os.path.join(root, folder, "bench", "dazo_bench")
        if os.access(path, os.X_OK):
            return path
    return None


def load_run(args):
    if args.json:
        with open(args.json, encoding="utf-8") as f:
            return json.load(f)
    binary = args.bench or find_binary()
    if not binary:
        sys.exit("report.py: no dazo_bench found; build it or pass --bench PATH or --json FILE")
    cmd = [binary, "--benchmark_format=json"] + args.bench_args
    print("running: " + " ".join(cmd), file=sys.stderr)
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, check=False)
    if proc.returncode != 0:
        sys.exit("report.py: dazo_bench exited with status %d" % proc.returncode)
    text = proc.stdout.decode("utf-8")
    if args.save:
        with open(args.save, "w", encoding="utf-8") as f:
            f.write(text)
    return json.loads(text)


class Entry:
    def __init__(self):
        self.times = []  # nanoseconds per iteration, one per repetition
        self.label = ""
        self.error = ""

    def time(self):
        return statistics.median(self.times) if self.times else None


def collect(run, time_key):
    """{"SCENE/VARIANT": {engine: Entry}} in the order the run lists them."""
    rows = {}
    for b in run.get("benchmarks", []):
        if b.get("run_type", "iteration") != "iteration":
            continue  # aggregates: the median is taken from the repetitions themselves
        name = b.get("run_name", b["name"])
        parts = name.split("/")
        if len(parts) < 3:
            continue
        key, engine = "/".join(parts[:2]), parts[2]
        entry = rows.setdefault(key, {}).setdefault(engine, Entry())
        if b.get("error_occurred"):
            entry.error = b.get("error_message", "error")
            continue
        entry.times.append(b[time_key] * UNIT_NS[b.get("time_unit", "ns")])
        if b.get("label"):
            entry.label = b["label"]
    return rows


def format_time(ns):
    if ns is None:
        return "–"
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if ns >= scale:
            return "%.3g %s" % (ns / scale, unit)
    return "%.3g ns" % ns


class Notes:
    def __init__(self):
        self.items = []

    def mark(self, text):
        if text not in self.items:
            self.items.append(text)
        return "†" * (self.items.index(text) + 1)


def cell(entry, ref_ns, notes):
    if entry is None:
        return "–"
    if entry.error:
        return "error " + notes.mark(entry.error)
    t = entry.time()
    if t is None or ref_ns is None or ref_ns <= 0:
        text = "–"
    else:
        text = "%.2f" % (t / ref_ns)
    if entry.label:
        text += " " + notes.mark(entry.label)
    return text


def engine_order(engines_seen, ref):
    order = []
    for e in ["dazo", ref] + engines_seen:
        if e not in order:
            order.append(e)
    return order


def table(title, keys, rows, ref, engines, notes, aim=None):
    out = ["### " + title, ""]
    header = ["benchmark", ref + " time"] + engines
    if aim:
        header.append("aim")
    out.append("| " + " | ".join(header) + " |")
    out.append("|" + "|".join(["---"] + ["---:"] * (len(header) - 1)) + "|")
    for key in keys:
        by_engine = rows[key]
        ref_entry = by_engine.get(ref)
        ref_ns = ref_entry.time() if ref_entry and not ref_entry.error else None
        line = [key, format_time(ref_ns)] + [cell(by_engine.get(e), ref_ns, notes) for e in engines]
        if aim:
            line.append(aim(key, by_engine, ref_ns))
        out.append("| " + " | ".join(line) + " |")
    out.append("")
    return out


def fillrect_aim(ref):
    def judge(key, by_engine, ref_ns):
        variant = key.split("/")[1]
        for prefix, (aim_ref, bound) in FILLRECT_AIMS.items():
            if variant.startswith(prefix) and aim_ref == ref:
                dazo = by_engine.get("dazo")
                if not dazo or dazo.time() is None or ref_ns is None:
                    return "dazo ≤ %.2f: no figure" % bound
                if dazo.label:
                    return "dazo ≤ %.2f: not drawing yet" % bound
                ratio = dazo.time() / ref_ns
                return "dazo ≤ %.2f: %s" % (bound, "met" if ratio <= bound else "missed")
        return ""
    return judge


def main():
    argv = sys.argv[1:]
    bench_args = []
    if "--" in argv:
        cut = argv.index("--")
        argv, bench_args = argv[:cut], argv[cut + 1:]
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--json", help="read this saved run instead of running dazo_bench")
    parser.add_argument("--bench", help="the dazo_bench binary (default: build/bench or build-bench/bench)")
    parser.add_argument("--save", help="also write the run's JSON here")
    parser.add_argument("--ref", default="agg", help="reference engine of the path scenes (default agg)")
    parser.add_argument("--fillrect-refs", default="memset,cairo",
                        help="reference engines of FillRect, comma-separated (default memset,cairo)")
    parser.add_argument("--time", choices=("cpu", "real"), default="cpu", help="which time to compare")
    args = parser.parse_args(argv)
    args.bench_args = bench_args

    run = load_run(args)
    rows = collect(run, args.time + "_time")
    notes = Notes()

    ctx = run.get("context", {})
    out = ["## dazo_bench: time ÷ reference engine's time (lower is faster)", ""]
    for k in ("cpu_model", "num_cpus", "mhz_per_cpu", "compiler", "dazo_build_type", "dazo_bench_optimized",
              "library_build_type", "cairo_version", "qt_version", "date"):
        if k in ctx:
            label = "benchmark library build" if k == "library_build_type" else k
            out.append("- %s: %s" % (label, ctx[k]))
    out.append("- time: %s time, median over repetitions" % args.time)
    out.append("")

    fill_keys = [k for k in rows if "memset" in rows[k]]
    path_keys = [k for k in rows if k not in fill_keys]

    if fill_keys:
        seen = []
        for k in fill_keys:
            seen += [e for e in rows[k] if e not in seen]
        for ref in [r for r in args.fillrect_refs.split(",") if r]:
            engines = engine_order(seen, ref)
            out += table("FillRect, ÷ %s" % ref, fill_keys, rows, ref, engines, notes, fillrect_aim(ref))

    if path_keys:
        seen = []
        for k in path_keys:
            seen += [e for e in rows[k] if e not in seen]
        engines = engine_order(seen, args.ref)
        out += table("Path scenes, ÷ %s" % args.ref, path_keys, rows, args.ref, engines, notes)
        missing = sorted({k.split("/")[0] for k in path_keys if args.ref not in rows[k]})
        if missing:
            out.append("No %s entry (no ratio) for: %s" % (args.ref, ", ".join(missing)))
            out.append("")

    for i, text in enumerate(notes.items):
        out.append("%s %s" % ("†" * (i + 1), text))
    print("\n".join(out).rstrip())


if __name__ == "__main__":
    main()
