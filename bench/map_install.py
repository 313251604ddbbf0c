#!/usr/bin/python3
"""Installing one large stamped map, against its anchors, side by side in one
run: the program (one check of a feed listing the map) before and after a
change, `curl -o` then `sync` of the same file, and `SAX2Count` on it.

  bench/map_install.py --build BUILD [--before OTHER_BUILD] [--mib 200]

BUILD and OTHER_BUILD are Release build folders (bench/run.sh builds one);
OTHER_BUILD's korvel-tessaly is measured as "before". Every process runs
pinned to 4 cores (taskset -c 0-3, or BENCH_CORES), interleaved run by run, each in turn
first, with a warm page cache for the served file; the map's folder is synced
before each run. Prints the median of BENCH_RUNS runs (default 5) with the
spread (min-max), wall time and peak RSS (GNU time's %M), and the ratio to the
larger anchor. Data and results go into BUILD/results-install.
"""
import argparse
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import performance as perf  # noqa: E402

CORES = os.environ.get("BENCH_CORES", "0-3")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--before")
    parser.add_argument("--mib", type=int, default=200)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    results = os.path.join(build, "results-install")
    os.makedirs(results, exist_ok=True)
    perf.RESULTS = results
    perf.RESULT = {"figures": {}, "goals": []}
    runs = perf.RUNS
    www = os.path.join(results, "www")
    os.makedirs(www, exist_ok=True)
    name = f"big-{args.mib}.map"
    source = os.path.join(www, name)
    if not os.path.exists(source) or os.path.getsize(source) < (args.mib << 20) - 4096:
        perf.write_text(source, perf.attribute_heavy_map("big", perf.STAMP, args.mib << 20))
    nginx = perf.Nginx(www, os.path.join(results, "nginx"))
    try:
        perf.write_text(os.path.join(www, "feed.xml"),
                        perf.feed(nginx.url(""), [(name, f"/{name}", perf.STAMP + 1)]))
        programs = {"after": os.path.join(build, "korvel-tessaly")}
        if args.before:
            programs["before"] = os.path.join(os.path.abspath(args.before), "korvel-tessaly")
        names = list(programs) + ["curl", "sax2count"]
        wall = {n: [] for n in names}
        rss = {n: [] for n in names}
        perf.warm([source])
        for r in range(runs):
            for n in names[r % len(names):] + names[:r % len(names)]:
                save = os.path.join(results, "save-" + n)
                work = os.path.join(results, "work-" + n)
                os.makedirs(save, exist_ok=True)
                target = os.path.join(save, name)
                for leftover in os.listdir(save):
                    os.remove(os.path.join(save, leftover))
                os.sync()
                pin = ["taskset", "-c", CORES]
                if n == "curl":
                    w, m, _ = perf.run(pin + ["curl", "-sS", "-o", target, nginx.url("/" + name)])
                    w += perf.run(["sync", target])[0]
                elif n == "sax2count":
                    w, m, _ = perf.run(pin + [perf.SAX2COUNT, "-v=never", source])
                else:
                    perf.write_config(work, nginx.url("/feed.xml?k=1"), save)
                    w, m, _ = perf.run(pin + [programs[n]], cwd=work,
                                       expect=f"Downloading {name}... Done")
                    with open(target, encoding="utf-8") as stamped:
                        if f"<version>{perf.STAMP + 1}</version>" not in stamped.read(1 << 16):
                            raise perf.Failure(f"{n}: {name} was not stamped")
                wall[n].append(w)
                rss[n].append(m / 1024)
            perf.log(f"  run {r + 1}: " + ", ".join(f"{n} {wall[n][-1]:.2f} s {rss[n][-1]:.1f} MiB"
                                                  for n in names))
        anchor = [max(c, s) for c, s in zip(wall["curl"], wall["sax2count"])]
        lines = [f"{args.mib} MiB map, {runs} runs, pinned to cores {CORES}; median (min-max)",
                 "| | wall | peak RSS | / larger anchor |", "|---|---|---|---|"]
        for n in names:
            ratio = perf.pairwise(wall[n], anchor)
            lines.append(f"| {n} | {perf.spread(wall[n], ' s', 1, 2)} | "
                         f"{perf.spread(rss[n], ' MiB', 1, 1)} | {perf.spread(ratio, 'x', 1, 2)} |")
        perf.log("\n".join(lines))
        perf.write_text(os.path.join(results, "summary.md"), "\n".join(lines) + "\n")
    except perf.Failure as failure:
        perf.log(f"FAILED: {failure}")
        return 1
    finally:
        nginx.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
