#!/usr/bin/env python3
"""Serves a folder as http.server does, but answers every request, HTTP/1.0
ones included, with "HTTP/1.1" and a chunked body, as some application
servers and proxies do: chunks of varying size (the same for every run), hex
sizes in either case, some with extensions, and a trailer after the last one.
Error pages and directory listings come chunked too.

    chunked_server.py [--bind ADDRESS] [--directory ROOT] PORT
"""

import argparse
import functools
import http.server
import random


class ChunkedWriter:
    """Frames what the handler writes as chunks on the real stream."""

    def __init__(self, stream, seed):
        self.stream = stream
        self.random = random.Random(seed)
        self.count = 0

    def write(self, data):
        data = bytes(data)
        length = len(data)
        while data:
            size = min(len(data), self.random.choice((1, 7, 100, 1000, 4096, 65536)))
            self.count += 1
            # Every third chunk names an extension, every second one writes
            # its size in upper case: a reader must take both.
            digits = "%X" % size if self.count % 2 else "%x" % size
            extension = ";part=%d" % self.count if self.count % 3 == 0 else ""
            self.stream.write(("%s%s\r\n" % (digits, extension)).encode("ascii"))
            self.stream.write(data[:size])
            self.stream.write(b"\r\n")
            data = data[size:]
        return length

    def finish(self):
        self.stream.write(b"0;last\r\nX-Chunks: %d\r\nX-Served-By: chunked_server\r\n\r\n"
                          % self.count)
        self.stream.flush()

    def flush(self):
        self.stream.flush()


class ChunkedHandler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def send_header(self, keyword, value):
        # Chunking replaces the length; the one Connection line is ours.
        if keyword.lower() not in ("content-length", "connection"):
            super().send_header(keyword, value)

    def end_headers(self):
        super().send_header("Transfer-Encoding", "chunked")
        super().send_header("Connection", "close")
        super().end_headers()
        self.close_connection = True
        if self.command != "HEAD":
            self.wfile = ChunkedWriter(self.wfile, self.path)

    def finish(self):
        if isinstance(self.wfile, ChunkedWriter):
            try:
                self.wfile.finish()
            except OSError:
                pass
            self.wfile = self.wfile.stream
        super().finish()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--directory", default=".")
    parser.add_argument("port", type=int)
    options = parser.parse_args()
    handler = functools.partial(ChunkedHandler, directory=options.directory)
    with http.server.ThreadingHTTPServer((options.bind, options.port), handler) as server:
        print("serving %s chunked on %s:%d" % (options.directory, options.bind, options.port),
              flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()
