#!/usr/bin/env python3
"""Serves a folder as http.server does, with a response header of about
10 KB on every answer: the policy, cookie and reporting lines a CDN or a
hosting panel adds (Content-Security-Policy, Set-Cookie, Report-To).

    long_header_server.py [--bind ADDRESS] [--directory ROOT] PORT
"""

import argparse
import functools
import http.server


class LongHeaderHandler(http.server.SimpleHTTPRequestHandler):
    def end_headers(self):
        sources = " ".join("https://cdn%d.example.net" % i for i in range(60))
        self.send_header("Content-Security-Policy",
                         "default-src 'self'; script-src 'self' %s; img-src %s" % (sources, sources))
        for i in range(18):
            self.send_header("Set-Cookie", "panel_%d=%s; Path=/; HttpOnly; SameSite=Lax"
                             % (i, "c" * 300))
        self.send_header("Report-To", '{"group":"csp","max_age":10886400,"endpoints":[%s]}'
                         % ",".join('{"url":"https://r%d.example.net/csp"}' % i for i in range(20)))
        super().end_headers()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--directory", default=".")
    parser.add_argument("port", type=int)
    options = parser.parse_args()
    handler = functools.partial(LongHeaderHandler, directory=options.directory)
    with http.server.ThreadingHTTPServer((options.bind, options.port), handler) as server:
        print("serving %s with long headers on %s:%d" % (options.directory, options.bind,
                                                         options.port), flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()
