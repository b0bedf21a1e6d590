#!/usr/bin/env python3
"""Ratio tables from a dazo_bench run, as Markdown.

Runs dazo_bench --benchmark_format=json (or reads a saved JSON file) and
prints, for each SCENE/VARIANT, every engine's time divided by a reference
engine's time: lower is faster, 1.00 is the reference. The path scenes use
--ref (agg by default); FillRect uses memset (the bandwidth bound) and cairo,
and marks the aims set for it: opaque within 1.25x of memset, translucent no
slower than Cairo.

The image scenes (TransformDib, StretchDIBits) and the text scene
(DrawNormalText) are tabled the other way round, ours' time divided by each
peer's, with their aims: images no slower than any peer; text within 2x of
Cairo at 12 px and no slower than Qt at 48 px. A variant suffix _good or
_bilinear names the filter a peer ran with (SCENE/VARIANT_good/cairo) and
becomes the column "cairo good" of the row SCENE/VARIANT. The arc scene
(FillArcMultiply) is tabled the same way, without an aim; its normal row,
ours alone, shows the time of the same dots drawn without a blend mode.

The Qt device's path scenes get a table of their own: dazoqt ÷ qtpath (raw
QPainter on the device's Format_ARGB32, paths built per call: what the
device adds to Qt), ÷ qt (Qt at its best) and ÷ dazo (our raster device),
with the aim against qtpath: within 1.25x at 8 px, 1.10x from 32 px up.
So do its image and text scenes: dazoqt (a pixel target) and, in the text
scenes whose font goes to Qt text, dazoqtvector (a device-independent
target, m_bVectorOutput 1), each ÷ qtpath, qtchar (one drawText per
character, without the device), qt, dazo and dazoqt, with the aim
StretchDIBits within 1.10x of qtpath. The same ratios timed as pairs
(SCENE/VARIANT/FIRST_vs_SECOND: both engines' calls alternating in one loop,
the steady form on a machine whose speed drifts) get a table of their own.
The shrinking image scenes add a table of each engine's distance from a
box-filtered reference (the counters box_mean, box_p99, box_max: levels per
channel).

  bench/report.py                          # runs build/bench/dazo_bench
  bench/report.py --json run.json          # a saved run
  bench/report.py --save run.json -- --benchmark_filter=FillPoly --benchmark_repetitions=5
  bench/report.py --json run.json --time real   # wall-clock time (Qt scales images on worker threads)

Arguments after -- go to dazo_bench. With repetitions the median of each
benchmark's runs is used (--stat min: the fastest). Entries that dazo_bench labelled "not drawing" are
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

# Image and text scenes are tabled as ours ÷ each peer. A peer run with a
# filter of its own carries the filter as a suffix of the variant, the engine
# field staying a plain engine name: TransformDib/rot30s08_good/cairo is
# Cairo with CAIRO_FILTER_GOOD on the scene TransformDib/rot30s08, and shows
# as the column "cairo good" of that scene's row.
IMAGE_SCENES = ("TransformDib", "StretchDIBits")
TEXT_SCENES = ("DrawNormalText",)
# Tabled as ours ÷ each peer too: its "normal" variant is ours alone, which a
# table divided by a reference engine would leave without a figure.
ARC_SCENES = ("FillArcMultiply",)
# The Qt device (dazoqt) on the path scenes, divided by raw QPainter on its
# own image format with paths built per call (qtpath: the baseline its aims
# are set against), by Qt at its best (qt: premultiplied, prebuilt paths)
# and by our raster device (dazo).
QT_DEVICE = "dazoqt"
QT_DEVICE_PEERS = ("qtpath", "qt", "dazo")
# Bounds on dazoqt ÷ qtpath by shape size: below 32 px the per-call work
# weighs most.
QT_DEVICE_AIMS = ((32, 1.10), (0, 1.25))
# The Qt device in the image and text scenes: each of its engines divided
# by these, in this order (a column only where some row has the peer).
# dazoqtvector is the device as a device-independent target, which hands
# the wqy scenes' font to Qt text; qtchar is that Qt text without the
# device (one drawText per character), qtpath Qt's own batched drawing.
QT_DEVICE_SCENE_ENGINES = ("dazoqt", "dazoqtvector")
QT_DEVICE_SCENE_PEERS = ("qtpath", "qtchar", "qt", "dazo", "dazoqt")
# Bounds on dazoqt ÷ qtpath by scene.
QT_DEVICE_SCENE_AIMS = {"StretchDIBits": 1.10}
# Kept out of the "dazo ÷ each peer" tables: ours on Qt, and the raw-Qt
# baselines made for it (those tables' aims are set against the peers).
NOT_PEERS = QT_DEVICE_SCENE_ENGINES + ("qtpath", "qtchar")
# Engines timed against each other in one loop, calls alternating
# (SCENE/VARIANT/FIRST_vs_SECOND, counters first_ms, second_ms, ratio): the
# steady form of a ratio on a machine whose speed drifts between runs.
PAIR_MARK = "_vs_"
# Counters of the shrinking image scenes: channel levels from the
# box-filtered reference.
QUALITY_COUNTERS = ("box_mean", "box_p99", "box_max")
# CPU time of every thread of the process per call (the image scenes: Qt
# scales and converts images on worker threads, which cpu_time leaves out).
PROCESS_CPU = "process_cpu_ms"
FILTER_SUFFIXES = ("good", "bilinear")
# Aims as (peer column, bound on ours ÷ peer); None: every peer.
IMAGE_AIM = (None, 1.00)
TEXT_AIMS = {"12px": ("cairo", 2.00), "48px": ("qt", 1.00)}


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
        self.order = None  # registration order (family_index), for runs that interleave
        self.counters = {}  # user counters of the first repetition
        self.process_cpu = []  # PROCESS_CPU of each repetition, ms
        self.pair = []  # (first_ms, second_ms, ratio) of each repetition, for pairs

    # How repetitions become one figure: "median" (the default) or "min",
    # the steadier of the two on a machine whose other load comes and goes
    # (interference only ever adds time).
    stat = "median"

    def time(self):
        return self.figure(self.times)

    def cpu_all_threads(self):
        return self.figure(self.process_cpu)

    @staticmethod
    def figure(values):
        if not values:
            return None
        return min(values) if Entry.stat == "min" else statistics.median(values)


def collect(run, time_key):
    """{"SCENE/VARIANT": {engine: Entry}} in the order the benchmarks were registered."""
    rows = {}
    for seen, b in enumerate(run.get("benchmarks", [])):
        if b.get("run_type", "iteration") != "iteration":
            continue  # aggregates: the median is taken from the repetitions themselves
        name = b.get("run_name", b["name"])
        parts = name.split("/")
        if len(parts) < 3:
            continue
        key, engine = "/".join(parts[:2]), parts[2]
        entry = rows.setdefault(key, {}).setdefault(engine, Entry())
        # --benchmark_enable_random_interleaving shuffles the runs; the family
        # index keeps the tables in registration order all the same.
        order = b.get("family_index", seen)
        entry.order = order if entry.order is None else min(entry.order, order)
        if b.get("error_occurred"):
            entry.error = b.get("error_message", "error")
            continue
        entry.times.append(b[time_key] * UNIT_NS[b.get("time_unit", "ns")])
        if not entry.counters:
            entry.counters = {k: b[k] for k in QUALITY_COUNTERS if k in b}
        if PROCESS_CPU in b:
            entry.process_cpu.append(b[PROCESS_CPU])
        if "ratio" in b and "first_ms" in b:
            entry.pair.append((b["first_ms"], b["second_ms"], b["ratio"],
                               b.get("first_cpu_ms"), b.get("second_cpu_ms")))
        if b.get("label"):
            entry.label = b["label"]
    return dict(sorted(rows.items(), key=lambda kv: min(e.order for e in kv[1].values())))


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


def columns_in_order(table_rows):
    """Engines (or folded columns) of a table, in registration order."""
    first = {}
    for by_engine in table_rows:
        for engine, entry in by_engine.items():
            first[engine] = min(first.get(engine, entry.order), entry.order)
    return sorted(first, key=lambda e: first[e])


def engine_order(engines_seen, ref):
    order = []
    ours = ["dazo"] + [QT_DEVICE] * (QT_DEVICE in engines_seen)
    for e in ours + [ref] + engines_seen:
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


def fold_filters(keys, rows):
    """{"SCENE/VARIANT": {column: Entry}}, a filter suffix moved into the column name."""
    folded = {}
    for key in keys:
        scene, variant = key.split("/", 1)
        base, _, suffix = variant.rpartition("_")
        for engine, entry in rows[key].items():
            if base and suffix in FILTER_SUFFIXES:
                folded.setdefault(scene + "/" + base, {})[engine + " " + suffix] = entry
            else:
                folded.setdefault(key, {})[engine] = entry
    return folded


def ours_cell(dazo, peer, notes):
    if peer is None:
        return "–"
    if peer.error:
        return "error " + notes.mark(peer.error)
    if dazo is None or dazo.error or dazo.time() is None or peer.time() is None or peer.time() <= 0:
        return "–"
    text = "%.2f" % (dazo.time() / peer.time())
    if dazo.label:
        text += " " + notes.mark(dazo.label)
    return text


def judge_aim(aim, dazo, by_col):
    if aim is None:
        return ""
    peer, bound = aim
    against = [peer] if peer else sorted(c for c in by_col
                                         if c != "dazo" and c not in NOT_PEERS and PAIR_MARK not in c)
    text = "dazo ≤ %.2f × %s" % (bound, peer or "every peer")
    if not dazo or dazo.error or dazo.time() is None:
        return text + ": no figure"
    if dazo.label:
        return text + ": not drawing yet"
    missed, judged = [], 0
    for p in against:
        e = by_col.get(p)
        if not e or e.error or not e.time():
            continue
        judged += 1
        if dazo.time() / e.time() > bound:
            missed.append(p)
    if not judged:
        return text + ": no peer figure"
    if missed:
        return text + ": missed" + ("" if peer else " (" + ", ".join(missed) + ")")
    return text + ": met"


def ours_vs_peers(title, folded, notes, aim_for):
    """One row per scene: ours' time, then ours ÷ each peer (above 1: ours slower)."""
    folded = dict(sorted(folded.items(), key=lambda kv: min(e.order for e in kv[1].values())))
    peers = [c for c in columns_in_order(folded.values())
             if c != "dazo" and c not in NOT_PEERS and PAIR_MARK not in c]
    out = ["### " + title, ""]
    header = ["benchmark", "dazo time"] + ["÷ " + p for p in peers] + ["aim"]
    out.append("| " + " | ".join(header) + " |")
    out.append("|" + "|".join(["---"] + ["---:"] * (len(header) - 1)) + "|")
    for key, by_col in folded.items():
        dazo = by_col.get("dazo")
        if dazo is None:
            dazo_time = "–"
        elif dazo.error:
            dazo_time = "error " + notes.mark(dazo.error)
        else:
            dazo_time = format_time(dazo.time())
        line = [key, dazo_time] + [ours_cell(dazo, by_col.get(p), notes) for p in peers]
        line.append(judge_aim(aim_for(key), dazo, by_col))
        out.append("| " + " | ".join(line) + " |")
    out.append("")
    return out


def qt_device_bound(key):
    try:
        size = int(key.split("/")[1])
    except (IndexError, ValueError):
        return None
    for least, bound in QT_DEVICE_AIMS:
        if size >= least:
            return bound
    return None


def ratio_cell(ours, peer, notes):
    """ours ÷ peer, with either's label or error marked."""
    if peer is None or ours is None:
        return "–"
    if ours.error:
        return "error " + notes.mark(ours.error)
    if peer.error:
        return "error " + notes.mark(peer.error)
    if ours.time() is None or not peer.time():
        return "–"
    text = "%.2f" % (ours.time() / peer.time())
    for e in (ours, peer):
        if e.label:
            text += " " + notes.mark(e.label)
    return text


def qt_device_table(keys, rows, notes):
    """One row per path scene: the Qt device's time, then its time ÷ each of
    QT_DEVICE_PEERS, and the aim against the first."""
    keys = [k for k in keys if QT_DEVICE in rows[k]]
    if not keys:
        return []
    base = QT_DEVICE_PEERS[0]
    out = ["### Qt device, %s ÷ %s (above 1: ours slower)" % (QT_DEVICE, ", ".join(QT_DEVICE_PEERS)), ""]
    header = ["benchmark", QT_DEVICE + " time"] + ["÷ " + p for p in QT_DEVICE_PEERS] + ["aim"]
    out.append("| " + " | ".join(header) + " |")
    out.append("|" + "|".join(["---"] + ["---:"] * (len(header) - 1)) + "|")
    met = judged = 0
    for key in keys:
        by_engine = rows[key]
        ours = by_engine[QT_DEVICE]
        if ours.error:
            ours_time = "error " + notes.mark(ours.error)
        else:
            ours_time = format_time(ours.time())
        line = [key, ours_time] + [ratio_cell(ours, by_engine.get(p), notes) for p in QT_DEVICE_PEERS]
        bound = qt_device_bound(key)
        aim = ""
        if bound is not None:
            aim = "≤ %.2f × %s" % (bound, base)
            peer = by_engine.get(base)
            if ours.error or ours.time() is None:
                aim += ": no figure"
            elif ours.label:
                aim += ": not drawing yet"
            elif not peer or peer.error or not peer.time():
                aim += ": no %s figure" % base
            else:
                judged += 1
                ok = ours.time() / peer.time() <= bound
                met += ok
                aim += ": " + ("met" if ok else "missed")
        line.append(aim)
        out.append("| " + " | ".join(line) + " |")
    out.append("")
    if judged:
        out.append("Aims met: %d of %d." % (met, judged))
        out.append("")
    return out


def qt_device_scene_table(title, keys, rows, notes):
    """One row per scene and Qt-device engine: its time, then its time ÷
    each of QT_DEVICE_SCENE_PEERS the scene has, and the aim against qtpath
    where one is set."""
    lines = [(k, e) for k in keys for e in QT_DEVICE_SCENE_ENGINES if e in rows[k]]
    if not lines:
        return []
    peers = [p for p in QT_DEVICE_SCENE_PEERS if any(p in rows[k] and p != e for k, e in lines)]
    # Where the runs measured every thread's CPU time, ours ÷ qtpath in it.
    all_threads = any(rows[k][e].process_cpu for k, e in lines)
    out = ["### " + title, ""]
    header = ["benchmark", "engine", "time"] + ["÷ " + p for p in peers]
    if all_threads:
        header += ["CPU, all threads", "÷ qtpath, all threads"]
    header.append("aim")
    out.append("| " + " | ".join(header) + " |")
    out.append("|" + "|".join(["---", "---"] + ["---:"] * (len(header) - 2)) + "|")
    for key, engine in lines:
        by_engine = rows[key]
        ours = by_engine[engine]
        ours_time = "error " + notes.mark(ours.error) if ours.error else format_time(ours.time())
        cells = [ratio_cell(ours, by_engine.get(p), notes) if p != engine else "–" for p in peers]
        if all_threads:
            mine, base = ours.cpu_all_threads(), by_engine.get("qtpath")
            base = base.cpu_all_threads() if base and not base.error else None
            cells.append(format_time(mine * 1e6) if mine is not None else "–")
            cells.append("%.2f" % (mine / base) if mine is not None and base else "–")
        aim = ""
        bound = QT_DEVICE_SCENE_AIMS.get(key.split("/")[0]) if engine == "dazoqt" else None
        if bound is not None:
            aim = "≤ %.2f × qtpath" % bound
            peer = by_engine.get("qtpath")
            if ours.error or ours.time() is None:
                aim += ": no figure"
            elif ours.label:
                aim += ": not drawing yet"
            elif not peer or peer.error or not peer.time():
                aim += ": no qtpath figure"
            else:
                aim += ": " + ("met" if ours.time() / peer.time() <= bound else "missed")
        out.append("| " + " | ".join([key, engine, ours_time] + cells + [aim]) + " |")
    out.append("")
    return out


def pair_table(title, keys, rows, notes):
    """One row per pair: each side's time per call and their ratio, the
    median (or --stat min) over repetitions and the repetitions' range."""
    lines = [(k, e) for k in keys for e in rows[k] if PAIR_MARK in e]
    if not lines:
        return []
    out = ["### " + title, ""]
    header = ["benchmark", "first", "second", "first time", "second time", "first ÷ second", "range",
              "CPU, all threads: first ÷ second", "aim"]
    out.append("| " + " | ".join(header) + " |")
    out.append("|" + "|".join(["---"] * 3 + ["---:"] * (len(header) - 3)) + "|")
    for key, engine in lines:
        entry = rows[key][engine]
        first, second = engine.split(PAIR_MARK, 1)
        if entry.error or not entry.pair:
            cell = "error " + notes.mark(entry.error) if entry.error else "–"
            out.append("| " + " | ".join([key, first, second, cell, "–", "–", "–", "–", ""]) + " |")
            continue
        a = Entry.figure([p[0] for p in entry.pair])
        b = Entry.figure([p[1] for p in entry.pair])
        ratios = [p[2] for p in entry.pair]
        ratio = Entry.figure(ratios)
        cpu = "–"
        if all(p[3] is not None and p[4] for p in entry.pair):
            ca, cb = Entry.figure([p[3] for p in entry.pair]), Entry.figure([p[4] for p in entry.pair])
            cpu = "%s ÷ %s = %.2f" % (format_time(ca * 1e6), format_time(cb * 1e6), ca / cb)
        aim = ""
        bound = QT_DEVICE_SCENE_AIMS.get(key.split("/")[0])
        if bound is not None and (first, second) == ("dazoqt", "qtpath"):
            aim = "≤ %.2f: %s" % (bound, "met" if ratio <= bound else "missed")
        out.append("| " + " | ".join([key, first, second, format_time(a * 1e6), format_time(b * 1e6),
                                      "%.2f" % ratio, "%.2f–%.2f" % (min(ratios), max(ratios)), cpu, aim]) + " |")
    out.append("")
    return out


def quality_table(folded):
    """Each engine's distance from the box-filtered reference, where the
    scene has one: mean / 99th percentile / largest, levels per channel."""
    keys = [k for k, by_col in folded.items() if any(e.counters for e in by_col.values())]
    if not keys:
        return []
    columns = [c for c in columns_in_order(folded[k] for k in keys) if PAIR_MARK not in c]
    out = ["### Image scenes, levels from a box-filtered reference (mean / p99 / max; lower is closer)", ""]
    out.append("| " + " | ".join(["benchmark"] + columns) + " |")
    out.append("|" + "|".join(["---"] + ["---:"] * len(columns)) + "|")
    for key in keys:
        line = [key]
        for c in columns:
            e = folded[key].get(c)
            q = e.counters if e else {}
            if all(k in q for k in QUALITY_COUNTERS):
                line.append("%.2f / %d / %.0f" % (q["box_mean"], q["box_p99"], q["box_max"]))
            else:
                line.append("–")
        out.append("| " + " | ".join(line) + " |")
    out.append("")
    return out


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
    parser.add_argument("--stat", choices=("median", "min"), default="median",
                        help="figure taken from the repetitions of a benchmark (default median)")
    args = parser.parse_args(argv)
    args.bench_args = bench_args
    Entry.stat = args.stat

    run = load_run(args)
    rows = collect(run, args.time + "_time")
    notes = Notes()

    ctx = run.get("context", {})
    out = ["## dazo_bench: time ÷ reference engine's time (lower is faster)", ""]
    for k in ("cpu_model", "num_cpus", "mhz_per_cpu", "compiler", "dazo_build_type", "dazo_bench_optimized",
              "library_build_type", "cairo_version", "qt_version", "freetype_version", "qt_qpa_platform",
              "text_font", "text_font_qt", "date"):
        if k in ctx:
            label = "benchmark library build" if k == "library_build_type" else k
            out.append("- %s: %s" % (label, ctx[k]))
    out.append("- time: %s time, %s over repetitions" % (args.time, args.stat))
    out.append("")

    fill_keys = [k for k in rows if "memset" in rows[k]]
    image_keys = [k for k in rows if k.split("/")[0] in IMAGE_SCENES]
    text_keys = [k for k in rows if k.split("/")[0] in TEXT_SCENES]
    arc_keys = [k for k in rows if k.split("/")[0] in ARC_SCENES]
    path_keys = [k for k in rows
                 if k not in fill_keys and k not in image_keys and k not in text_keys and k not in arc_keys]

    if fill_keys:
        seen = columns_in_order(rows[k] for k in fill_keys)
        for ref in [r for r in args.fillrect_refs.split(",") if r]:
            engines = engine_order(seen, ref)
            out += table("FillRect, ÷ %s" % ref, fill_keys, rows, ref, engines, notes, fillrect_aim(ref))

    if path_keys:
        seen = columns_in_order(rows[k] for k in path_keys)
        engines = engine_order(seen, args.ref)
        out += table("Path scenes, ÷ %s" % args.ref, path_keys, rows, args.ref, engines, notes)
        missing = sorted({k.split("/")[0] for k in path_keys if args.ref not in rows[k]})
        if missing:
            out.append("No %s entry (no ratio) for: %s" % (args.ref, ", ".join(missing)))
            out.append("")
        out += qt_device_table(path_keys, rows, notes)

    if image_keys:
        out += ours_vs_peers("Image scenes, dazo ÷ each peer (above 1: ours slower)",
                             fold_filters(image_keys, rows), notes, lambda key: IMAGE_AIM)
        out += qt_device_scene_table("Image scenes on the Qt device, ÷ each (above 1: ours slower)",
                                     image_keys, rows, notes)
        out += pair_table("Image scenes on the Qt device, paired: calls alternating on the same memory",
                          image_keys, rows, notes)
        out += quality_table(fold_filters(image_keys, rows))
    if text_keys:
        out += ours_vs_peers("Text scenes, dazo ÷ each peer (above 1: ours slower)",
                             fold_filters(text_keys, rows), notes,
                             lambda key: TEXT_AIMS.get(key.split("/")[1]))
        out += qt_device_scene_table("Text scenes on the Qt device, ÷ each (above 1: ours slower)",
                                     text_keys, rows, notes)
        out += pair_table("Text scenes on the Qt device, paired: calls alternating on the same page",
                          text_keys, rows, notes)
    if arc_keys:
        out += ours_vs_peers("Arc ellipses in multiply, dazo ÷ each peer (above 1: ours slower)",
                             {k: rows[k] for k in arc_keys}, notes, lambda key: None)

    for i, text in enumerate(notes.items):
        out.append("%s %s" % ("†" * (i + 1), text))
    print("\n".join(out).rstrip())


if __name__ == "__main__":
    main()
