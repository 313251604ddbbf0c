#!/usr/bin/python3
"""Measures korvel-tessaly against its anchors, side by side in one run.

Run through bench/run.sh, which builds the Release binaries first. Serves the
generated data from Debian's nginx on a free port of 127.0.0.1, runs the tool
and the anchors (DOMCount -l and SAX2Count -l from libxerces-c-samples, curl,
stat() of the maps, a bare sleep loop) interleaved run by run, and prints the median of every figure
with its spread (min-max) and the ratio each goal names. Results also go to
RESULTS/results.json and RESULTS/summary.md; the chart of time per feed item
is RESULTS/feed-time-per-item.svg.

Every figure is taken with a warm page cache: the data is read once before the
runs that count. Wall time is taken around each process; peak RSS is GNU
time's %M.
"""

import argparse
import json
import os
import random
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import time

RUNS = int(os.environ.get("BENCH_RUNS", "5"))
# Two check intervals and a little more: the window sees two checks.
IDLE_SECONDS = float(os.environ.get("BENCH_IDLE_SECONDS", "125"))
# No single process of the suite may run longer than this.
TIMEOUT = 900

MAP_COUNT = 1000
MAP_SIZE = 100 * 1024
SMALL_MAP_SIZE = 200
FEED_SIZES = (1000, 3000, 10000, 30000, 100000)
# Later checks per run of the feed case; each run's figure is their median.
LATER_ROUNDS = 5
IGNORE_COUNT = 10000
BIG_MAP_SIZE = 100 * 1024 * 1024
HUGE_FILE_SIZE = 1024 * 1024 * 1024
STAMP = 7
# Bump when the generated data changes, so cached data is made again.
DATA_VERSION = "5"

DOMCOUNT = "/usr/bin/DOMCount"
SAX2COUNT = "/usr/bin/SAX2Count"
GNU_TIME = "/usr/bin/time"
NGINX = os.environ.get("KORVEL_NGINX", "/usr/sbin/nginx")


def log(text):
    print(text, flush=True)


# ---------------------------------------------------------------- data


def attribute_heavy_map(name, version, size):
    """A map of about `size` bytes (never more): one tile element per line,
    seven attributes each, with the stamp in meta before the tiles."""
    head = (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        f'<map name="{name}" format="2" width="512" height="512">\n'
        "  <meta>\n    <author>bench</author>\n"
        f"    <version>{version}</version>\n  </meta>\n  <tiles>\n"
    )
    tail = "  </tiles>\n</map>\n"
    kinds = ("grass", "rock", "sand", "water", "snow", "lava", "road")
    parts = [head]
    total = len(head) + len(tail)
    i = 0
    while True:
        line = (
            f'    <tile x="{i % 512}" y="{i // 512}" kind="{kinds[i % 7]}" '
            f'height="{(i * 37) % 100}" light="0.{i % 10}" '
            f'solid="{"true" if i % 3 == 0 else "false"}" spawn="none"/>\n'
        )
        if total + len(line) > size:
            break
        parts.append(line)
        total += len(line)
        i += 1
    parts.append(tail)
    return "".join(parts)


def small_map(index, version):
    """A stamped map of exactly SMALL_MAP_SIZE bytes."""
    text = (
        f'<map name="s{index:06d}"><meta><version>{version}</version></meta>'
        '<tile x="1" y="2" kind="rock"/><tile x="2" y="2" kind="sand"/><note>'
    )
    end = "</note></map>\n"
    return text + "x" * (SMALL_MAP_SIZE - len(text) - len(end)) + end


def small_title(index):
    return f"s{index:06d}.map"


def write_text(path, text):
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def generate_data(data):
    """Makes the files that do not depend on the server's port; keeps them
    between runs of the suite. Returns True when anything was written."""
    marker = os.path.join(data, "generated")
    if os.path.exists(marker) and open(marker).read() == DATA_VERSION:
        return False
    log(f"generating data in {data} ...")
    shutil.rmtree(data, ignore_errors=True)
    for sub in ("www/maps", "maps", "small", "bigstamped", "lists"):
        os.makedirs(os.path.join(data, sub))

    titles = [f"m{i:04d}.map" for i in range(MAP_COUNT)]
    for i, title in enumerate(titles):
        write_text(os.path.join(data, "maps", title), attribute_heavy_map(f"m{i:04d}", STAMP, MAP_SIZE))
    write_text(os.path.join(data, "lists", "maps.txt"),
               "".join(os.path.join(data, "maps", t) + "\n" for t in titles))
    write_text(os.path.join(data, "lists", "maps200.txt"),
               "".join(os.path.join(data, "maps", t) + "\n" for t in titles[:200]))
    write_text(os.path.join(data, "lists", "ignore-maps.txt"), "".join(t + "\n" for t in titles))

    for i in range(max(FEED_SIZES)):
        write_text(os.path.join(data, "small", small_title(i)), small_map(i, STAMP))
    write_text(os.path.join(data, "lists", "ignore10k.txt"),
               "".join(f"unlisted_{i:05d}.map\n" for i in range(IGNORE_COUNT)))

    big = os.path.join(data, "www", "maps", "big.map")
    write_text(big, attribute_heavy_map("big", STAMP, BIG_MAP_SIZE))
    shutil.copyfile(big, os.path.join(data, "bigstamped", "big.map"))
    write_text(os.path.join(data, "www", "tiny.xml"), "<a/>")

    block = random.Random(1).randbytes(1 << 20)
    block = b"\0" + block[1:]  # not XML from its first byte on
    with open(os.path.join(data, "www", "huge.bin"), "wb") as out:
        for _ in range(HUGE_FILE_SIZE >> 20):
            out.write(block)
    # A 1 GiB map of the same size: its body is blank lines inside the root
    # element, with no meta, so a stamp leaves it as it came.
    with open(os.path.join(data, "www", "huge.map"), "wb") as out:
        head = b'<?xml version="1.0" encoding="UTF-8"?>\n<map name="huge">\n'
        tail = b"</map>\n"
        blank = b" " * 1023 + b"\n"
        out.write(head)
        rest = HUGE_FILE_SIZE - len(head) - len(tail)
        out.write((blank * 1024) * (rest // (1024 * 1024)))
        out.write(b" " * (rest % (1024 * 1024)))
        out.write(tail)
    write_text(marker, DATA_VERSION)
    return True


SHAPE_SIZES = (8 * 1024 * 1024, 32 * 1024 * 1024)
# Pretty printing indents every level of a deep map by two spaces more, so the
# written map is many times the downloaded one: smaller files for that shape.
DEEP_SIZES = (1024 * 1024, 4 * 1024 * 1024)


def shape_sizes(shape):
    return DEEP_SIZES if shape == "deep" else SHAPE_SIZES


def shape_map(shape, size):
    """A stamped map of about `size` bytes whose body repeats one shape."""
    head = '<?xml version="1.0" encoding="UTF-8"?>\n'
    # Entity references: as many as the expansion limit lets a map have,
    # each adding four characters per byte of the map.
    references = 40000
    if shape == "entities":
        head += ('<!DOCTYPE map [<!ENTITY t "' + "tile " * (size // references * 4 // 5) +
                 '">]>\n')
    head += f'<map name="{shape}">\n  <meta>\n    <version>{STAMP}</version>\n  </meta>\n'
    tail = "</map>\n"
    if shape == "dense":
        unit = "<t/>"
    elif shape == "attributes":
        unit = "<t " + " ".join(f"a{i}=\"{i % 10}\"" for i in range(1000)) + "/>\n"
    elif shape == "long-names":
        name = "tile" + "x" * 2000
        unit = f"<{name} k=\"{'v' * 2000}\">{'text ' * 2000}</{name}>\n"
    elif shape == "deep":
        unit = "<d>" * 998 + "x" + "</d>" * 998 + "\n"
    elif shape == "entities":
        unit = "<p>&t;" + "x" * (size // references - 11) + "</p>\n"
    else:
        raise ValueError(shape)
    count = max(1, (size - len(head) - len(tail)) // len(unit))
    return head + unit * count + tail


SHAPES = tuple(os.environ.get("BENCH_SHAPES", "dense attributes long-names deep entities").split())


def feed(base, items):
    """items: (title, link path, version)."""
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<rss version="2.0"><channel>'
             "<title>Bench maps</title><time>2026-12-18 12:00:00</time>\n"]
    for title, path, version in items:
        parts.append(f"<item><title>{title}</title><author>bench</author>"
                     f"<description>a map</description><link>{base}{path}</link>"
                     f"<version>{version}</version></item>\n")
    parts.append("</channel></rss>\n")
    return "".join(parts)


def write_feeds(data, base):
    www = os.path.join(data, "www")
    maps = [(f"m{i:04d}.map", f"/maps/m{i:04d}.map", STAMP) for i in range(MAP_COUNT)]
    write_text(os.path.join(www, "feed-maps.xml"), feed(base, maps))
    for n in FEED_SIZES:
        items = [(small_title(i), f"/maps/{small_title(i)}", STAMP) for i in range(n)]
        write_text(os.path.join(www, f"feed-{n}.xml"), feed(base, items))
    write_text(os.path.join(www, "feed-big-read.xml"), feed(base, [("big.map", "/maps/big.map", STAMP)]))
    write_text(os.path.join(www, "feed-big-fetch.xml"),
               feed(base, [("big.map", "/maps/big.map", STAMP + 1)]))
    write_text(os.path.join(www, "feed-huge.xml"), feed(base, [("huge.map", "/huge.map", 1)]))
    for shape in SHAPES:
        for size in shape_sizes(shape):
            name = f"{shape}-{size >> 20}.map"
            write_text(os.path.join(www, f"feed-shape-{name}.xml"),
                       feed(base, [(name, f"/shapes/{name}", STAMP + 1)]))
    write_text(os.path.join(www, "feed-idle.xml"),
               feed(base, [(small_title(0), f"/maps/{small_title(0)}", STAMP)]))


def warm(paths):
    """Reads files once so every run sees the same (warm) page cache."""
    for path in paths:
        with open(path, "rb") as source:
            while source.read(1 << 20):
                pass


# ---------------------------------------------------------------- nginx


class Nginx:
    """nginx in the foreground, one process, serving `root` on a free port of
    127.0.0.1; its state goes to `state`."""

    def __init__(self, root, state):
        self.root, self.state, self.process, self.port = root, state, None, 0
        for _ in range(5):
            if self._start():
                return
        raise RuntimeError("nginx did not start: " + self._error_log())

    def _error_log(self):
        path = os.path.join(self.state, "error.log")
        return open(path).read()[-2000:] if os.path.exists(path) else ""

    def _start(self):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        s = self.state
        for folder in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"):
            os.makedirs(os.path.join(s, folder), exist_ok=True)
        write_text(os.path.join(s, "nginx.conf"), f"""daemon off;
master_process off;
pid {s}/nginx.pid;
error_log {s}/error.log warn;
events {{ worker_connections 64; }}
http {{
  access_log off;
  sendfile on;
  client_body_temp_path {s}/client_body;
  proxy_temp_path {s}/proxy;
  fastcgi_temp_path {s}/fastcgi;
  uwsgi_temp_path {s}/uwsgi;
  scgi_temp_path {s}/scgi;
  types {{ application/xml xml; }}
  default_type application/octet-stream;
  server {{
    listen 127.0.0.1:{self.port};
    root {self.root};
  }}
}}
""")
        self.process = subprocess.Popen(
            [NGINX, "-p", s + "/", "-e", s + "/error.log", "-c", s + "/nginx.conf"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(500):
            if self.process.poll() is not None:
                return False
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    return True
            except OSError:
                time.sleep(0.01)
        self.stop()
        return False

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None


# ---------------------------------------------------------------- running


class Failure(Exception):
    pass


def run(cmd, cwd=None, expect=None):
    """Runs `cmd` under GNU time; returns (wall seconds, peak RSS in KiB,
    stdout). `expect` is a text the output must contain."""
    stats = os.path.join(RESULTS, "time.out")
    start = time.perf_counter()
    done = subprocess.run([GNU_TIME, "-f", "%M", "-o", stats, "--"] + cmd, cwd=cwd,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=TIMEOUT)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        raise Failure(f"{' '.join(cmd)} exited with {done.returncode}: {done.stderr[-2000:]}")
    if expect is not None and expect not in done.stdout:
        raise Failure(f"{' '.join(cmd)} printed {done.stdout[-2000:]!r}, not {expect!r}")
    rss = int(open(stats).read().split()[-1])
    return wall, rss, done.stdout


def write_config(folder, url, save, frequency=0):
    os.makedirs(folder, exist_ok=True)
    write_text(os.path.join(folder, "config.xml"),
               f"<config><url>{url}</url><savepath>{save}</savepath>"
               f"<frequency>{frequency}</frequency></config>\n")


def spread(values, unit="", scale=1.0, digits=3):
    values = [v * scale for v in values]
    return (f"{statistics.median(values):.{digits}f}{unit} "
            f"({min(values):.{digits}f}-{max(values):.{digits}f})")


def record(name, values, unit):
    RESULT["figures"][name] = {"unit": unit, "median": statistics.median(values),
                               "min": min(values), "max": max(values), "runs": values}
    return statistics.median(values)


def goal(name, figure, limit, text, command, lower_is_better=True):
    met = figure <= limit if lower_is_better else figure >= limit
    RESULT["goals"].append({"goal": name, "figure": figure, "limit": limit, "met": met,
                            "text": text, "command": command})
    log(f"  GOAL {name}: {text} -> {'met' if met else 'NOT MET'}")


def pairwise(a, b):
    return [x / y for x, y in zip(a, b)]


# ---------------------------------------------------------------- cases


def case_maps(env):
    data, nginx = env["data"], env["nginx"]
    log(f"\n== first check over {MAP_COUNT} stamped {MAP_SIZE // 1024} KiB maps ==")
    work = os.path.join(RESULTS, "work-maps")
    write_config(work, nginx.url("/feed-maps.xml?k=1"), os.path.join(data, "maps"))
    lists = os.path.join(data, "lists")
    warm([os.path.join(data, "maps", f"m{i:04d}.map") for i in range(MAP_COUNT)])
    program, dom, sax, sax200, dom200 = [], [], [], [], []
    for r in range(RUNS):
        dom.append(run([DOMCOUNT, "-l", os.path.join(lists, "maps.txt")])[0])
        sax.append(run([SAX2COUNT, "-l", os.path.join(lists, "maps.txt")])[0])
        program.append(run([BINARY], cwd=work, expect="All maps up to date!")[0])
        dom200.append(run([DOMCOUNT, "-l", os.path.join(lists, "maps200.txt")])[0])
        sax200.append(run([SAX2COUNT, "-l", os.path.join(lists, "maps200.txt")])[0])
        log(f"  run {r + 1}: program {program[-1]:.3f} s, DOMCount -l {dom[-1]:.3f} s, "
            f"SAX2Count -l {sax[-1]:.3f} s")
    record("maps.first.program_s", program, "s")
    record("maps.first.domcount_s", dom, "s")
    record("maps.first.sax2count_s", sax, "s")
    record("maps.first.domcount200_s", dom200, "s")
    record("maps.first.sax2count200_s", sax200, "s")
    ratio = pairwise(program, dom)
    record("maps.first.ratio", ratio, "x")
    sax_ratio = pairwise(sax, dom)
    record("maps.first.sax_ratio", sax_ratio, "x")
    log(f"  program {spread(program, ' s')}  DOMCount -l {spread(dom, ' s')}  "
        f"SAX2Count -l {spread(sax, ' s')} (200 maps: DOMCount {spread(dom200, ' s')}, "
        f"SAX2Count {spread(sax200, ' s')})")
    goal("first check, 1,000 maps", statistics.median(ratio), 0.35,
         f"{spread(ratio, 'x')} of DOMCount -l (SAX2Count -l: {spread(sax_ratio, 'x')})",
         "korvel-tessaly (frequency 0) vs DOMCount -l maps.txt")

    log(f"\n== later checks over the same {MAP_COUNT} unchanged maps ==")
    out = run([TIMER, nginx.url("/feed-maps.xml?k=1"), os.path.join(data, "maps"), str(RUNS),
               os.path.join(lists, "ignore-maps.txt"), "-"], cwd=work)[2]
    firsts, later = {}, {0: [], 1: []}
    for line in out.split("\n"):
        words = line.split()
        if words and words[0] == "first":
            firsts[int(words[1])] = float(words[2])
        elif words and words[0] == "later":
            later[int(words[1])].append(float(words[3]))
    stat = stat_times(os.path.join(lists, "maps.txt"))
    record("maps.later.program_s", later[1], "s")
    record("maps.later.all_ignored_s", later[0], "s")
    record("maps.later.first_in_process_s", [firsts[1]], "s")
    record("maps.later.stat_s", stat, "s")
    ratio = pairwise(later[1], later[0])
    record("maps.later.ratio", ratio, "x")
    extra = [(p - i) / MAP_COUNT for p, i in zip(later[1], later[0])]
    record("maps.later.extra_per_map_s", extra, "s")
    log(f"  later check {spread(later[1], ' ms', 1e3)}  every map ignored "
        f"{spread(later[0], ' ms', 1e3)}  (first check in that process {firsts[1] * 1e3:.1f} ms)")
    log(f"  cost per unchanged map {spread(extra, ' us', 1e6, 1)};  stat() of the {MAP_COUNT} "
        f"files {spread(stat, ' ms', 1e3)}")
    # What the check would be if an unchanged map cost a stat() and nothing else.
    bound = [(i + st) / i for i, st in zip(later[0], stat)]
    record("maps.later.stat_only_ratio", bound, "x")
    floor = [p / (i + st) for p, i, st in zip(later[1], later[0], stat)]
    record("maps.later.over_floor", floor, "x")
    goal("later check, 1,000 unchanged maps", statistics.median(floor), 1.05,
         f"{spread(floor, 'x')} of the check with every map ignored plus stat() of each map "
         f"({spread(later[1], ' ms', 1e3, 1)} vs {spread(later[0], ' ms', 1e3, 1)} + "
         f"{spread(stat, ' ms', 1e3, 1)}); a map costs {spread(extra, ' us', 1e6, 1)}, "
         f"stat() alone {spread(stat, ' us', 1e6 / MAP_COUNT, 1)}",
         "check_timer feed-maps.xml maps 5 ignore-maps.txt -; check_timer --stat maps.txt 5")


def stat_times(list_file):
    """Seconds of stat() over every path of `list_file`, one figure a run."""
    out = run([TIMER, "--stat", list_file, str(RUNS)])[2]
    return [float(line.split()[2]) for line in out.split("\n") if line.startswith("stat ")]


def case_feed(env):
    data, nginx = env["data"], env["nginx"]
    log(f"\n== feeds of {', '.join(map(str, FEED_SIZES))} items, {IGNORE_COUNT} ignore names, "
        f"{SMALL_MAP_SIZE}-byte stamped maps ==")
    work = os.path.join(RESULTS, "work-feed")
    os.makedirs(work, exist_ok=True)
    ignore = os.path.join(data, "lists", "ignore10k.txt")
    warm([os.path.join(data, "small", small_title(i)) for i in range(max(FEED_SIZES))])
    rows = []
    for n in FEED_SIZES:
        path = os.path.join(data, "www", f"feed-{n}.xml")
        # The same check with every item ignored: the feed's download, scan
        # and walk without the maps, to split the later check's cost.
        every = os.path.join(RESULTS, f"ignore-feed-{n}.txt")
        write_text(every, "".join(small_title(i) + "\n" for i in range(n)))
        listed = os.path.join(RESULTS, f"maps-{n}.txt")
        write_text(listed, "".join(os.path.join(data, "small", small_title(i)) + "\n"
                                   for i in range(n)))
        dom, sax, first, later, walk, stat, rss, sax_rss, dom_rss = [], [], [], [], [], [], [], [], []
        for _ in range(RUNS):
            w, m, _ = run([DOMCOUNT, path])
            dom.append(w)
            dom_rss.append(m / 1024)
            w, m, _ = run([SAX2COUNT, path])
            sax.append(w)
            sax_rss.append(m / 1024)
            # Each run takes the median of LATER_ROUNDS later checks of each
            # variant, taken in turn, and of as many stat() loops: one check
            # that another process on the machine slowed down does not decide
            # a run.
            _, m, out = run([TIMER, nginx.url(f"/feed-{n}.xml?k=1"), os.path.join(data, "small"),
                             str(LATER_ROUNDS), ignore, every], cwd=work)
            rss.append(m / 1024)
            rounds = {"0": [], "1": []}
            for line in out.split("\n"):
                words = line.split()
                if words and words[0] == "first" and words[1] == "0":
                    first.append(float(words[2]))
                elif words and words[0] == "later":
                    rounds[words[1]].append(float(words[3]))
            later.append(statistics.median(rounds["0"]))
            walk.append(statistics.median(rounds["1"]))
            out = run([TIMER, "--stat", listed, str(LATER_ROUNDS)])[2]
            stat.append(statistics.median(float(line.split()[2]) for line in out.split("\n")
                                          if line.startswith("stat ")))
        record(f"feed.{n}.later_all_ignored_s", walk, "s")
        record(f"feed.{n}.stat_s", stat, "s")
        record(f"feed.{n}.domcount_s", dom, "s")
        record(f"feed.{n}.sax2count_s", sax, "s")
        record(f"feed.{n}.first_s", first, "s")
        record(f"feed.{n}.later_s", later, "s")
        record(f"feed.{n}.timer_rss_mib", rss, "MiB")
        record(f"feed.{n}.sax2count_rss_mib", sax_rss, "MiB")
        record(f"feed.{n}.domcount_rss_mib", dom_rss, "MiB")
        later_ratio = pairwise(later, dom)
        record(f"feed.{n}.later_ratio", later_ratio, "x")
        beyond = [(f - x) / n for f, x in zip(first, sax)]
        record(f"feed.{n}.first_beyond_sax2count_per_item_s", beyond, "s")
        log(f"  {n:>6} items: DOMCount {spread(dom, ' s')}  SAX2Count {spread(sax, ' s')}  "
            f"first check {spread(first, ' s')}  later check {spread(later, ' s')}")
        walk_ratio = pairwise(walk, dom)
        record(f"feed.{n}.all_ignored_ratio", walk_ratio, "x")
        # The floor of a later check: the check with every item ignored plus
        # one stat() per map, both taken in the same run.
        floor = [later_one / (w + st) for later_one, w, st in zip(later, walk, stat)]
        record(f"feed.{n}.later_over_floor", floor, "x")
        log(f"          later/DOMCount {spread(later_ratio, 'x')}  first beyond SAX2Count "
            f"{spread(beyond, ' us/item', 1e6, 1)}  peak RSS {spread(rss, ' MiB', 1, 1)} "
            f"(SAX2Count {spread(sax_rss, ' MiB', 1, 1)}, DOMCount {spread(dom_rss, ' MiB', 1, 0)})")
        log(f"          later check with every item ignored {spread(walk, ' s')} = "
            f"{spread(walk_ratio, 'x')} of DOMCount; the maps add "
            f"{spread([(l - w) / n for l, w in zip(later, walk)], ' us/item', 1e6, 2)}, "
            f"stat() alone {spread(stat, ' us/item', 1e6 / n, 2)}; later over (ignored + stat) "
            f"{spread(floor, 'x')}")
        rows.append((n, statistics.median(first) / n, statistics.median(later) / n,
                     statistics.median(dom) / n, statistics.median(sax) / n))
        command = f"check_timer feed-{n}.xml small {LATER_ROUNDS} ignore10k.txt every.txt"
        if n == 10000:
            goal(f"later check, {n} unchanged maps", statistics.median(floor), 1.05,
                 f"{spread(floor, 'x')} of the check with every item ignored plus stat() of each "
                 f"map ({spread(later, ' ms', 1e3, 1)} vs {spread(walk, ' ms', 1e3, 1)} + "
                 f"{spread(stat, ' ms', 1e3, 1)})",
                 f"{command}; check_timer --stat maps-{n}.txt {LATER_ROUNDS}")
        if n == max(FEED_SIZES):
            # Peak RSS of one updater alone (the runs above hold a second one
            # with an ignore list of every title): its first check, then a
            # later one; beside it the program's own first check, and the
            # updater with the 10,000 ignore names.
            alone, program, with_names = [], [], []
            program_work = os.path.join(RESULTS, "work-feed-rss")
            write_config(program_work, nginx.url(f"/feed-{n}.xml?k=1"), os.path.join(data, "small"))
            for _ in range(RUNS):
                alone.append(run([TIMER, nginx.url(f"/feed-{n}.xml?k=1"), os.path.join(data, "small"),
                                  "1", "-"], cwd=work)[1] / 1024)
                program.append(run([BINARY], cwd=program_work, expect="All maps up to date!")[1] / 1024)
                with_names.append(run([TIMER, nginx.url(f"/feed-{n}.xml?k=1"),
                                       os.path.join(data, "small"), "1", ignore], cwd=work)[1] / 1024)
            record(f"feed.{n}.one_updater_rss_mib", alone, "MiB")
            record(f"feed.{n}.program_first_check_rss_mib", program, "MiB")
            record(f"feed.{n}.one_updater_ignore10k_rss_mib", with_names, "MiB")
            rss = alone
            command_rss = f"check_timer feed-{n}.xml small 1 -"
            goal(f"later check, feed of {n} items", statistics.median(later_ratio), 0.6,
                 f"{spread(later_ratio, 'x')} of DOMCount on the feed file (every item ignored: "
                 f"{spread(walk_ratio, 'x')}; SAX2Count: {spread(pairwise(sax, dom), 'x')})",
                 f"{command} vs DOMCount feed-{n}.xml")
            goal(f"peak RSS, feed of {n} items", statistics.median(rss), 32,
                 f"{spread(rss, ' MiB', 1, 1)} for the first and a later check of one updater "
                 f"(the program's first check {spread(program, ' MiB', 1, 1)}; with 10,000 ignore "
                 f"names {spread(with_names, ' MiB', 1, 1)}; SAX2Count {spread(sax_rss, ' MiB', 1, 1)}, "
                 f"DOMCount {spread(dom_rss, ' MiB', 1, 0)})",
                 f"/usr/bin/time -f %M {command_rss}")
            goal(f"first check, feed of {n} items", statistics.median(beyond) * 1e6, 40,
                 f"{spread(beyond, ' us', 1e6, 1)} per item beyond SAX2Count",
                 f"{command} vs SAX2Count feed-{n}.xml")
    RESULT["feed_rows"] = rows
    for label, column in (("first", 1), ("later", 2)):
        growth = rows[-1][column] / rows[0][column]
        RESULT["figures"][f"feed.{label}.per_item_growth"] = {"unit": "x", "median": growth}
        goal(f"{label} check time per item flat {rows[0][0]}..{rows[-1][0]}", growth, 1.25,
             f"{rows[-1][column] * 1e6:.2f} us/item at {rows[-1][0]} vs "
             f"{rows[0][column] * 1e6:.2f} at {rows[0][0]} ({growth:.2f}x)",
             "as above, per feed size")
    dat = os.path.join(RESULTS, "feed-time-per-item.dat")
    write_text(dat, "# items first_us later_us domcount_us sax2count_us\n" + "".join(
        f"{n} {f * 1e6:.3f} {l * 1e6:.3f} {d * 1e6:.3f} {x * 1e6:.3f}\n" for n, f, l, d, x in rows))
    chart(dat, os.path.join(RESULTS, "feed-time-per-item.svg"))


def chart(dat, svg):
    """Time per item against feed size; with --before, an earlier run's
    checks are drawn dashed beside this run's."""
    plots = [f'"{dat}" using 1:2 with linespoints lw 2 pt 7 lc 1 title "first check"',
             f'"{dat}" using 1:3 with linespoints lw 2 pt 5 lc 2 title "later check"',
             f'"{dat}" using 1:4 with linespoints lw 2 pt 9 lc 3 title "DOMCount on the feed file"',
             f'"{dat}" using 1:5 with linespoints lw 2 pt 11 lc 4 title "SAX2Count on the feed file"']
    if BEFORE is not None:
        rows = json.load(open(BEFORE)).get("feed_rows", [])
        before = os.path.join(RESULTS, "feed-time-per-item-before.dat")
        write_text(before, "".join(f"{row[0]} {row[1] * 1e6:.3f} {row[2] * 1e6:.3f}\n" for row in rows))
        plots += [f'"{before}" using 1:2 with linespoints dt 2 lw 1 pt 6 lc 1 title "first check, before"',
                  f'"{before}" using 1:3 with linespoints dt 2 lw 1 pt 4 lc 2 title "later check, before"']
    script = f"""set terminal svg size 640,400 dynamic font "sans,12"
set output "{svg}"
set title "Time per feed item ({IGNORE_COUNT} ignore names, {SMALL_MAP_SIZE}-byte stamped maps)"
set xlabel "feed items"
set ylabel "microseconds per item"
set logscale x
set logscale y
set xrange [700:140000]
set key top right box opaque
set yrange [5:2000]
set grid
plot {", ".join(plots)}
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True, timeout=60)
    log(f"  chart: {svg}")


def case_rss(env):
    data, nginx = env["data"], env["nginx"]
    log(f"\n== peak RSS around one {BIG_MAP_SIZE >> 20} MiB map ==")
    big = os.path.join(data, "www", "maps", "big.map")
    tiny = os.path.join(data, "www", "tiny.xml")
    read_work = os.path.join(RESULTS, "work-big-read")
    write_config(read_work, nginx.url("/feed-big-read.xml?k=1"), os.path.join(data, "bigstamped"))
    fetch_work = os.path.join(RESULTS, "work-big-fetch")
    fetch_save = os.path.join(RESULTS, "save-big-fetch")
    os.makedirs(fetch_save, exist_ok=True)
    write_config(fetch_work, nginx.url("/feed-big-fetch.xml?k=1"), fetch_save)
    warm([big, os.path.join(data, "bigstamped", "big.map")])
    floor, dom, sax, read, fetch, fetch_wall, dom_wall = [], [], [], [], [], [], []
    for r in range(RUNS):
        floor.append(run([DOMCOUNT, tiny])[1])
        w, rss, _ = run([DOMCOUNT, big])
        dom.append(rss)
        dom_wall.append(w)
        sax.append(run([SAX2COUNT, big])[1])
        read.append(run([BINARY], cwd=read_work, expect="All maps up to date!")[1])
        target = os.path.join(fetch_save, "big.map")
        if os.path.exists(target):
            os.remove(target)
        w, rss, _ = run([BINARY], cwd=fetch_work, expect="Downloading big.map... Done")
        fetch.append(rss)
        fetch_wall.append(w)
        with open(target, encoding="utf-8") as stamped:
            if f"<version>{STAMP + 1}</version>" not in stamped.read(4096):
                raise Failure("the downloaded big map was not stamped")
        log(f"  run {r + 1}: stamp read {read[-1] / 1024:.1f} MiB, download+stamp "
            f"{fetch[-1] / 1024:.1f} MiB, DOMCount {dom[-1] / 1024:.1f} MiB, "
            f"SAX2Count {sax[-1] / 1024:.1f} MiB, floor {floor[-1] / 1024:.1f} MiB")
    mib = [x / 1024 for x in read]
    record("rss.floor_mib", [x / 1024 for x in floor], "MiB")
    record("rss.domcount_big_mib", [x / 1024 for x in dom], "MiB")
    record("rss.domcount_big_s", dom_wall, "s")
    record("rss.sax2count_big_mib", [x / 1024 for x in sax], "MiB")
    record("rss.stamp_read_mib", mib, "MiB")
    record("rss.download_stamp_mib", [x / 1024 for x in fetch], "MiB")
    record("rss.download_stamp_s", fetch_wall, "s")
    ratio = pairwise(fetch, dom)
    record("rss.download_stamp_ratio", ratio, "x")
    goal("peak RSS, reading the stamp of a 100 MiB map", statistics.median(mib), 32,
         f"{spread(mib, ' MiB', 1, 1)} (floor {spread(floor, ' MiB', 1 / 1024, 1)}, "
         f"DOMCount {spread(dom, ' MiB', 1 / 1024, 0)}, SAX2Count {spread(sax, ' MiB', 1 / 1024, 1)})",
         "/usr/bin/time -f %M korvel-tessaly, feed of one stamped 100 MiB map")
    fetch_mib = [x / 1024 for x in fetch]
    goal("peak RSS, stamping a downloaded 100 MiB map", statistics.median(fetch_mib), 32,
         f"{spread(fetch_mib, ' MiB', 1, 1)} (DOMCount on that file "
         f"{spread(dom, ' MiB', 1 / 1024, 0)}, SAX2Count {spread(sax, ' MiB', 1 / 1024, 1)})",
         "/usr/bin/time -f %M korvel-tessaly (map missing) vs DOMCount big.map")
    time_ratio = pairwise(fetch_wall, dom_wall)
    record("rss.download_stamp_time_ratio", time_ratio, "x")
    goal("time, stamping a downloaded 100 MiB map", statistics.median(time_ratio), 0.35,
         f"{spread(time_ratio, 'x')} of DOMCount on that file "
         f"({spread(fetch_wall, ' s', 1, 2)} vs {spread(dom_wall, ' s', 1, 2)})",
         "korvel-tessaly (map missing: download, check, stamp) vs DOMCount big.map")


def case_download(env):
    data, nginx = env["data"], env["nginx"]
    log(f"\n== download of {HUGE_FILE_SIZE >> 30} GiB ==")
    work = os.path.join(RESULTS, "work-huge")
    save = os.path.join(RESULTS, "save-huge")
    os.makedirs(save, exist_ok=True)
    write_config(work, nginx.url("/feed-huge.xml?k=1"), save)
    www = os.path.join(data, "www")
    map_target = os.path.join(save, "huge.map")
    fetch_target = os.path.join(save, "fetched.bin")
    curl_target = os.path.join(save, "curl.bin")
    warm([os.path.join(www, "huge.bin"), os.path.join(www, "huge.map")])
    names = ("curl", "fetcher", "program")
    wall = {name: [] for name in names}
    rss = {name: [] for name in names}
    floor, curl_only, dom = [], [], []
    for r in range(RUNS):
        floor.append(run([DOMCOUNT, os.path.join(www, "tiny.xml")])[1])
        dom.append(run([DOMCOUNT, os.path.join(www, "huge.map")])[0])
        # Each takes its turn first, so none always inherits another's writeback.
        for name in names[r % 3:] + names[:r % 3]:
            for path in (map_target, fetch_target, curl_target):
                if os.path.exists(path):
                    os.remove(path)
            os.sync()
            if name == "curl":
                w, m, _ = run(["curl", "-sS", "-o", curl_target, nginx.url("/huge.bin")])
                curl_only.append(w)
                w += run(["sync", curl_target])[0]
                target = curl_target
            elif name == "fetcher":
                w, m, _ = run([DOWNLOADER, nginx.url("/huge.bin"), fetch_target], expect="download ")
                target = fetch_target
            else:
                w, m, _ = run([BINARY], cwd=work, expect="Downloading huge.map... Done")
                target = map_target
            if os.path.getsize(target) != os.path.getsize(os.path.join(www, "huge.bin")):
                raise Failure(f"the {name} download is incomplete")
            wall[name].append(w)
            rss[name].append(m)
        log(f"  run {r + 1}: " + ", ".join(f"{n} {wall[n][-1]:.2f} s {rss[n][-1] / 1024:.1f} MiB"
                                          for n in names) +
            f", DOMCount on the map {dom[-1]:.2f} s, floor {floor[-1] / 1024:.1f} MiB")
    for path in (map_target, fetch_target, curl_target):
        if os.path.exists(path):
            os.remove(path)
    for name in names:
        record(f"download.{name}_s", wall[name], "s")
        record(f"download.{name}_mib", [x / 1024 for x in rss[name]], "MiB")
    record("download.curl_without_sync_s", curl_only, "s")
    record("download.domcount_map_s", dom, "s")
    record("download.floor_mib", [x / 1024 for x in floor], "MiB")
    ratio = pairwise(wall["fetcher"], wall["curl"])
    record("download.fetcher_ratio", ratio, "x")
    map_ratio = pairwise(wall["program"], wall["curl"])
    record("download.program_ratio", map_ratio, "x")
    above = [(m - f) / 1024 for m, f in zip(rss["fetcher"], floor)]
    record("download.fetcher_rss_above_floor_mib", above, "MiB")
    map_above = [(m - f) / 1024 for m, f in zip(rss["program"], floor)]
    record("download.program_rss_above_floor_mib", map_above, "MiB")
    log(f"  the tool fetching a 1 GiB map (one check): {spread(wall['program'], ' s', 1, 2)}, "
        f"{spread(map_ratio, 'x')} of curl + sync, peak RSS {spread(map_above, ' MiB', 1, 1)} "
        f"above the floor; DOMCount on that map {spread(dom, ' s', 1, 2)}")
    goal("1 GiB download, wall time", statistics.median(ratio), 1.05,
         f"{spread(ratio, 'x')} of curl -o + sync ({spread(wall['fetcher'], ' s', 1, 2)} vs "
         f"{spread(wall['curl'], ' s', 1, 2)}; curl alone {spread(curl_only, ' s', 1, 2)}); "
         f"a whole check fetching a 1 GiB map: {spread(map_ratio, 'x')}",
         "download_timer URL F vs curl -sS -o F URL; sync F; korvel-tessaly, feed of a 1 GiB map")
    goal("1 GiB map without meta, wall time", statistics.median(map_ratio), 1.5,
         f"{spread(map_ratio, 'x')} of curl -o + sync ({spread(wall['program'], ' s', 1, 2)} vs "
         f"{spread(wall['curl'], ' s', 1, 2)})",
         "korvel-tessaly, feed of a 1 GiB map without meta, vs curl -sS -o F URL; sync F")
    program_mib = [x / 1024 for x in rss["program"]]
    goal("1 GiB map without meta, peak RSS", statistics.median(program_mib), 32,
         f"{spread(program_mib, ' MiB', 1, 1)}",
         "/usr/bin/time -f %M korvel-tessaly, feed of a 1 GiB map without meta")
    goal("1 GiB download, peak RSS above the library floor", statistics.median(above), 2.0,
         f"{spread(above, ' MiB', 1, 2)} ({spread(rss['fetcher'], ' MiB', 1 / 1024, 1)} vs DOMCount on "
         f"a 4-byte file {spread(floor, ' MiB', 1 / 1024, 1)}); a whole check fetching a 1 GiB map: "
         f"{spread(map_above, ' MiB', 1, 1)}",
         "/usr/bin/time -f %M download_timer, korvel-tessaly vs DOMCount tiny.xml")



CHART_ROWS = []


def case_shapes(env):
    """Installing maps of each shape at two sizes: peak RSS and time per MiB,
    beside SAX2Count on the same file (the cost of reading it at all)."""
    data, nginx = env["data"], env["nginx"]
    log("\n== installing maps of every shape ==")
    rows = []
    for shape in SHAPES:
        per_mib, peaks = [], []
        sizes = shape_sizes(shape)
        for size in sizes:
            name = f"{shape}-{size >> 20}.map"
            source = os.path.join(data, "www", "shapes", name)
            if not os.path.exists(source):
                os.makedirs(os.path.dirname(source), exist_ok=True)
                write_text(source, shape_map(shape, size))
            work = os.path.join(RESULTS, f"work-shape-{name}")
            save = os.path.join(RESULTS, f"save-shape-{name}")
            os.makedirs(save, exist_ok=True)
            write_config(work, nginx.url(f"/feed-shape-{name}.xml?k=1"), save)
            warm([source])
            walls, rss, sax = [], [], []
            for _ in range(RUNS):
                target = os.path.join(save, name)
                if os.path.exists(target):
                    os.remove(target)
                w, m, _ = run([BINARY], cwd=work, expect=f"Downloading {name}... Done")
                with open(target, encoding="utf-8") as stamped:
                    if f"<version>{STAMP + 1}</version>" not in stamped.read(1 << 16):
                        raise Failure(f"{name} was not stamped")
                written = os.path.getsize(target)
                os.remove(target)
                walls.append(w)
                rss.append(m)
                sax.append(run([SAX2COUNT, "-v=never", source])[0])
            mib = os.path.getsize(source) / 2**20
            record(f"shapes.{shape}.{size >> 20}.s", walls, "s")
            record(f"shapes.{shape}.{size >> 20}.mib", [x / 1024 for x in rss], "MiB")
            record(f"shapes.{shape}.{size >> 20}.sax2count_s", sax, "s")
            per_mib.append(statistics.median(walls) / mib)
            CHART_ROWS.append((shape, size >> 20, statistics.median(walls) / mib,
                               statistics.median(sax) / mib))
            peaks.append(max(rss) / 1024)
            rows.append((shape, size >> 20, spread(walls, " s", 1, 2), spread(rss, " MiB", 1 / 1024, 1),
                         spread(sax, " s", 1, 2), f"{written / os.path.getsize(source):.1f}"))
            log(f"  {name}: {rows[-1][2]}, {rows[-1][3]}; SAX2Count {rows[-1][4]}; "
                f"written {rows[-1][5]}x the download")
        growth = per_mib[-1] / per_mib[0]
        goal(f"{shape} maps: peak RSS", max(peaks), 32,
             f"{max(peaks):.1f} MiB at most over {', '.join(str(s >> 20) for s in sizes)} MiB",
             f"/usr/bin/time -f %M korvel-tessaly, feed of one {shape} map")
        goal(f"{shape} maps: time linear in size", growth, 1.25,
             f"time per MiB at {sizes[-1] >> 20} MiB is {growth:.2f}x that at "
             f"{sizes[0] >> 20} MiB", f"korvel-tessaly, feed of one {shape} map")
    lines = ["| shape | MiB | install | peak RSS | SAX2Count | written / downloaded |",
             "|---|---|---|---|---|---|"]
    lines += [f"| {a} | {b} | {c} | {d} | {e} | {f} |" for a, b, c, d, e, f in rows]
    write_text(os.path.join(RESULTS, "shapes.md"), "\n".join(lines) + "\n")
    # Seconds per MiB of map, install and SAX2Count, per shape and size.
    dat = os.path.join(RESULTS, "map-shapes.dat")
    write_text(dat, "".join(f"{i} {shape}-{size} {w:.4f} {x:.4f}\n"
                            for i, (shape, size, w, x) in enumerate(CHART_ROWS)))
    svg = os.path.join(RESULTS, "map-shapes.svg")
    script = f"""set terminal svg size 720,400 dynamic font "sans,12"
set output "{svg}"
set title "Installing one map of each shape: seconds per MiB downloaded (median of {RUNS})"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set ylabel "seconds per MiB"
set xtics rotate by -30
set logscale y
set grid ytics
set key top left box opaque
plot "{dat}" using 3:xtic(2) title "korvel-tessaly (download, check, stamp, fsync)", \\
     "" using 4 title "SAX2Count on the same file"
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True, timeout=60)
    log(f"  chart: {svg}")

def proc_field(pid, name):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    raise Failure(f"no {name} for {pid}")


def cpu_ns(pid):
    with open(f"/proc/{pid}/schedstat") as schedstat:
        return int(schedstat.read().split()[0])


def case_idle(env):
    data, nginx = env["data"], env["nginx"]
    log(f"\n== idle polling without a terminal, frequency 60, {IDLE_SECONDS:.0f} s, "
        f"{RUNS} processes side by side ==")
    processes, anchors = [], []
    try:
        for r in range(RUNS + 1):
            work = os.path.join(RESULTS, f"work-idle-{r}")
            write_config(work, nginx.url("/feed-idle.xml?k=1"), os.path.join(data, "small"), 60)
            out = open(os.path.join(work, "stdout.txt"), "w")
            cmd = [BINARY]
            if r == RUNS:  # one more under strace, for what the wake-ups are
                cmd = ["strace", "-f", "-ttt", "-o", os.path.join(work, "trace.txt"), BINARY]
            processes.append((subprocess.Popen(cmd, cwd=work, stdin=subprocess.DEVNULL,
                                               stdout=out, stderr=subprocess.STDOUT), work))
        # The anchor: a bare loop that sleeps a second, to show what one
        # wake-up a second costs on this machine whatever the program does.
        anchors = [subprocess.Popen(["/usr/bin/perl", "-e", "select(undef, undef, undef, 1) while 1"],
                                    stdin=subprocess.DEVNULL) for _ in range(RUNS)]
        deadline = time.time() + 30
        for process, work in processes:
            while "All maps up to date!" not in open(os.path.join(work, "stdout.txt")).read():
                if time.time() > deadline or process.poll() is not None:
                    raise Failure("an idle run did not make its first check")
                time.sleep(0.1)
        time.sleep(2)
        traced = processes[-1][0]
        child = int(open(f"/proc/{traced.pid}/task/{traced.pid}/children").read().split()[0])
        pids = [p.pid for p, _ in processes[:-1]]
        start_anchor = [cpu_ns(p.pid) for p in anchors]
        start_cpu = [cpu_ns(pid) for pid in pids]
        start_switch = [proc_field(pid, "voluntary_ctxt_switches") for pid in pids]
        window_start = time.time()
        time.sleep(IDLE_SECONDS)
        window_end = time.time()
        cpu = [(cpu_ns(pid) - c) / 1e9 for pid, c in zip(pids, start_cpu)]
        switches = [proc_field(pid, "voluntary_ctxt_switches") - s
                    for pid, s in zip(pids, start_switch)]
        anchor_cpu = [(cpu_ns(p.pid) - c) / 1e9 for p, c in zip(anchors, start_anchor)]
        os.kill(child, signal.SIGTERM)
        traced.wait(10)
    finally:
        for process in [p for p, _ in processes] + anchors:
            if process.poll() is None:
                process.terminate()
                process.wait(10)
    window = window_end - window_start
    calls, sleeps = 0, 0
    for line in open(os.path.join(processes[-1][1], "trace.txt")):
        words = line.split(None, 2)
        if len(words) < 3 or not window_start <= float(words[1]) < window_end:
            continue
        calls += 1
        if words[2].startswith(("nanosleep", "clock_nanosleep")):
            sleeps += 1
    per_hour = [c * 3600 / window for c in cpu]
    anchor_hour = [c * 3600 / window for c in anchor_cpu]
    record("idle.sleep_loop_cpu_s_per_hour", anchor_hour, "s")
    wakeups = [s / window for s in switches]
    record("idle.cpu_s_per_hour", per_hour, "s")
    record("idle.wakeups_per_s", wakeups, "1/s")
    RESULT["figures"]["idle.strace"] = {"window_s": window, "syscalls": calls, "sleeps": sleeps}
    log(f"  voluntary context switches {spread(wakeups, ' /s', 1, 2)}; under strace: {calls} "
        f"system calls in {window:.1f} s, {sleeps} of them sleeps")
    # Without a terminal the loop sleeps until the next check: each sleep the
    # trace shows is one wake-up, and a check falls every 60 s.
    intervals = window / 60
    per_interval = sleeps / intervals
    RESULT["figures"]["idle.sleeps_per_interval"] = {"unit": "1/interval", "median": per_interval}
    goal("idle polling without a terminal, wake-ups", per_interval, 1.0,
         f"{per_interval:.2f} sleeps per 60 s interval (strace: {sleeps} sleeps, {calls} system "
         f"calls in {window:.1f} s; voluntary context switches, which count the checks' own "
         f"network waits too: {spread(wakeups, ' per second', 1, 3)})",
         f"strace -f -ttt korvel-tessaly, frequency 60, standard input /dev/null, "
         f"{IDLE_SECONDS:.0f} s")
    goal("idle polling, CPU", statistics.median(per_hour), 0.1,
         f"{spread(per_hour, ' s per hour', 1, 4)} (a bare loop sleeping 1 s: "
         f"{spread(anchor_hour, ' s per hour', 1, 4)})",
         f"korvel-tessaly, frequency 60, /proc/PID/schedstat over {IDLE_SECONDS:.0f} s x 120")


CASES = {"maps": case_maps, "feed": case_feed, "rss": case_rss, "download": case_download,
         "shapes": case_shapes, "idle": case_idle}


def machine():
    model = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                  if line.startswith("model name")), "unknown")
    return {"nproc": os.cpu_count(), "cpu": model, "kernel": os.uname().release,
            "memory_gib": round(os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / 2**30, 1),
            "load_at_start": os.getloadavg()}


def main():
    global BINARY, TIMER, DOWNLOADER, RESULTS, RESULT, BEFORE
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True, help="Release build folder")
    parser.add_argument("--before", help="results.json of an earlier run, drawn in the chart")
    parser.add_argument("cases", nargs="*", default=list(CASES), help=" ".join(CASES))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    BEFORE = os.path.abspath(args.before) if args.before else None
    BINARY = os.path.join(build, "korvel-tessaly")
    TIMER = os.path.join(build, "bench", "check_timer")
    DOWNLOADER = os.path.join(build, "bench", "download_timer")
    RESULTS = os.path.join(build, "results")
    data = os.path.join(build, "data")
    os.makedirs(RESULTS, exist_ok=True)
    RESULT = {"machine": machine(), "runs": RUNS, "figures": {}, "goals": []}
    log(f"machine: {RESULT['machine']}; {RUNS} runs per figure; median (min-max)")
    started = time.time()
    if generate_data(data):
        time.sleep(3)  # files changed this moment may be re-read by design
    state = os.path.join(RESULTS, "nginx")
    nginx = Nginx(os.path.join(data, "www"), state)
    try:
        write_feeds(data, nginx.url(""))
        env = {"data": data, "nginx": nginx}
        for name in args.cases:
            CASES[name](env)
    except Failure as failure:
        log(f"FAILED: {failure}")
        return 1
    finally:
        nginx.stop()
        RESULT["load_at_end"] = os.getloadavg()
        RESULT["seconds"] = time.time() - started
        with open(os.path.join(RESULTS, "results.json"), "w") as out:
            json.dump(RESULT, out, indent=1)
    lines = ["| goal | figure: median (min-max) | limit | met |", "|---|---|---|---|"]
    for g in RESULT["goals"]:
        lines.append(f"| {g['goal']} | {g['text']} | {g['limit']} | {'yes' if g['met'] else 'no'} |")
    write_text(os.path.join(RESULTS, "summary.md"), "\n".join(lines) + "\n")
    log(f"\n== summary ({time.time() - started:.0f} s) ==\n" + "\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
