#!/usr/bin/env python3
"""What a static feed of 100,000 items costs its host per check, in bytes.

    bench/feed_host_bytes.py BEFORE_BINARY CHECK_TIMER [RUNS]

Serves one feed.xml (100,000 items, every map stamped up to date in the save
folder) from nginx with `gzip on` for XML, once as configured by default
(nginx compresses only for HTTP/1.1 requests) and once with
`gzip_http_version 1.0`, and reads what nginx sent for each request from its
access log ($bytes_sent: status line, header and body).
BEFORE_BINARY is the program as it was (one check per run, frequency 0: it
has no state between checks, so each run is one of its checks); CHECK_TIMER
is bench/check_timer of this tree, whose first check is a changed check (no
cached copy) and whose later checks in the same process see an unchanged
feed. Both run RUNS times (default 5), side by side, and the script prints
the median and the spread of each figure.
"""

import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ITEMS = 100000
STAMP = 7
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NGINX = os.environ.get("NGINX", os.path.join(ROOT, "build/tools/nginx/usr/sbin/nginx"))


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start_nginx(state, root, port, extra):
    for folder in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"):
        os.makedirs(os.path.join(state, folder), exist_ok=True)
    with open(os.path.join(state, "nginx.conf"), "w") as conf:
        conf.write(f"""daemon off;
master_process off;
pid {state}/nginx.pid;
error_log {state}/error.log warn;
events {{ worker_connections 64; }}
http {{
  log_format bytes '$bytes_sent $status "$http_accept_encoding" "$request"';
  access_log {state}/access.log bytes;
  client_body_temp_path {state}/client_body;
  proxy_temp_path {state}/proxy;
  fastcgi_temp_path {state}/fastcgi;
  uwsgi_temp_path {state}/uwsgi;
  scgi_temp_path {state}/scgi;
  types {{ text/xml xml; }}
  gzip on;
  gzip_types text/xml;
  {extra}
  server {{
    listen 127.0.0.1:{port};
    root {root};
  }}
}}
""")
    process = subprocess.Popen([NGINX, "-p", state + "/", "-e", state + "/error.log",
                                "-c", state + "/nginx.conf"], stdin=subprocess.DEVNULL)
    for _ in range(500):
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return process
        except OSError:
            time.sleep(0.01)
    process.kill()
    sys.exit("nginx did not start")


def log_lines(state):
    with open(os.path.join(state, "access.log")) as log:
        return log.read().splitlines()


def bytes_since(state, seen):
    lines = log_lines(state)
    return [int(line.split()[0]) for line in lines[seen:]], len(lines)


def spread(values):
    return f"{statistics.median(values):,.0f} B ({min(values):,}-{max(values):,})"


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    before, timer = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    scratch = tempfile.mkdtemp(prefix="feed-host-bytes-")
    try:
        www, maps, state = (os.path.join(scratch, d) for d in ("www", "maps", "state"))
        for folder in (www, maps, state):
            os.makedirs(folder)
        port = free_port()
        base = f"http://127.0.0.1:{port}"
        items = []
        for i in range(ITEMS):
            title = f"m{i:06d}.map"
            items.append(f"<item><title>{title}</title><author>bench</author>"
                         f"<description>a map</description><link>{base}/maps/{title}</link>"
                         f"<version>{STAMP}</version></item>\n")
            with open(os.path.join(maps, title), "w") as map_file:
                map_file.write(f"<map><meta><version>{STAMP}</version></meta></map>\n")
        with open(os.path.join(www, "feed.xml"), "w") as feed:
            feed.write('<?xml version="1.0" encoding="UTF-8"?>\n<rss version="2.0"><channel>'
                       "<title>Bench maps</title><time>2026-12-18 12:00:00</time>\n")
            feed.write("".join(items) + "</channel></rss>\n")
        feed_size = os.path.getsize(os.path.join(www, "feed.xml"))
        print(f"feed.xml: {ITEMS:,} items, {feed_size:,} B; {runs} runs; "
              "bytes nginx sent per feed request")
        configs = (("gzip on (nginx's default gzip_http_version 1.1)", ""),
                   ("gzip on, gzip_http_version 1.0", "gzip_http_version 1.0;"))
        for name, extra in configs:
            shutil.rmtree(state)
            os.makedirs(state)
            nginx = start_nginx(state, www, port, extra)
            url = f"{base}/feed.xml?"
            old, first, later = [], [], []
            seen = 0
            try:
                for _ in range(runs):
                    work = os.path.join(scratch, "before")
                    os.makedirs(work, exist_ok=True)
                    with open(os.path.join(work, "config.xml"), "w") as config:
                        config.write(f"<config><url>{url}</url><savepath>{maps}</savepath>"
                                     "<frequency>0</frequency></config>")
                    subprocess.run([before], cwd=work, check=True, stdout=subprocess.DEVNULL)
                    sent, seen = bytes_since(state, seen)
                    old += sent
                    work = os.path.join(scratch, "after")
                    os.makedirs(work, exist_ok=True)
                    subprocess.run([timer, url, maps, "3", "-"], cwd=work, check=True,
                                   stdout=subprocess.DEVNULL)
                    sent, seen = bytes_since(state, seen)
                    first.append(sent[0])
                    later += sent[1:]
            finally:
                nginx.kill()
                nginx.wait()
            print(f"\n{name}:")
            print(f"  before, every check:           {spread(old)}")
            print(f"  after, changed check:          {spread(first)}  "
                  f"{statistics.median(first) / statistics.median(old):.4f}x")
            print(f"  after, unchanged check:        {spread(later)}  "
                  f"{statistics.median(later) / statistics.median(old):.6f}x")
            print("  the last run's requests as nginx logged them:")
            for line in log_lines(state)[-5:]:
                print("    " + line)
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
