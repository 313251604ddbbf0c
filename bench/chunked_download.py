#!/usr/bin/python3
"""Times a chunked download through HttpFetcher beside curl, side by side.

    bench/chunked_download.py BUILD_DIR [SIZE_MIB] [RUNS]

Serves SIZE_MIB (default 256) of pattern bytes from a Python server on a free
port of 127.0.0.1 that answers every GET with HTTP/1.1 and Transfer-Encoding:
chunked in 16 KiB chunks (HTTP/1.0 requests included), then runs
BUILD_DIR/bench/download_timer and curl on it in turn, RUNS times (default 5),
each into a file of its own beside the other (curl's then synced, as the
fetcher syncs its own before the rename). Prints each tool's wall time,
median and spread (min-max), and the ratio fetcher / curl per run; both files
are compared byte for byte with the served body.
"""

import hashlib
import http.server
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

CHUNK = 16 * 1024


class ChunkedHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    body = b""

    def do_GET(self):
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Connection", "close")
        self.end_headers()
        view = memoryview(self.body)
        for offset in range(0, len(view), CHUNK):
            part = view[offset:offset + CHUNK]
            self.wfile.write(b"%x\r\n" % len(part))
            self.wfile.write(part)
            self.wfile.write(b"\r\n")
        self.wfile.write(b"0\r\n\r\n")
        self.close_connection = True

    def log_message(self, *args):
        pass


def spread(values):
    return f"{statistics.median(values):.3f} s ({min(values):.3f}-{max(values):.3f})"


def main():
    build = sys.argv[1]
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 256
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    pattern = bytes(range(256)) * 4096
    ChunkedHandler.body = (pattern * (size * 1024 * 1024 // len(pattern) + 1))[:size * 1024 * 1024]
    digest = hashlib.sha256(ChunkedHandler.body).hexdigest()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), ChunkedHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/big.map"
    timer = os.path.join(build, "bench", "download_timer")
    with tempfile.TemporaryDirectory() as folder:
        times = {"fetcher": [], "curl": []}
        commands = {"fetcher": [timer, url, os.path.join(folder, "fetcher.map")],
                    "curl": ["curl", "-sS", "-o", os.path.join(folder, "curl.map"), url]}
        for run in range(runs):
            for name, command in commands.items():
                start = time.monotonic()
                subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
                saved_path = command[-1] if name == "fetcher" else command[3]
                # The fetcher syncs its file before the rename; curl's is synced after.
                if name == "curl":
                    subprocess.run(["sync", saved_path], check=True)
                times[name].append(time.monotonic() - start)
                with open(saved_path, "rb") as saved:
                    if hashlib.sha256(saved.read()).hexdigest() != digest:
                        sys.exit(f"{name}: the saved file differs from the served body")
        server.shutdown()
    ratios = [f / c for f, c in zip(times["fetcher"], times["curl"])]
    print(f"chunked download of {size} MiB, {runs} runs each, interleaved")
    print(f"  fetcher (download_timer): {spread(times['fetcher'])}")
    print(f"  curl:                     {spread(times['curl'])}")
    print(f"  ratio fetcher / curl:     {statistics.median(ratios):.2f} "
          f"({min(ratios):.2f}-{max(ratios):.2f})")


if __name__ == "__main__":
    main()
