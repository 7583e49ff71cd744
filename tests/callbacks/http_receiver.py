#!/usr/bin/python3
"""An HTTP server on a free loopback port for the callback tests.

Prints "PORT <n>" once it listens, then appends one JSON object per POST to
the record file, before answering: the path, the Content-Type and User-Agent
headers and the raw body. Runs until terminated.
"""

import argparse
import itertools
import json
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--record", required=True)
parser.add_argument("--status", type=int, default=200, help="status of every answer")
parser.add_argument("--delay-ms", type=int, default=0, help="wait before answering")
parser.add_argument("--delay-from", type=int, default=1, help="the first POST (counting from 1) that waits")
args = parser.parse_args()

record_file = open(args.record, "a", encoding="utf-8")
posts = itertools.count(1)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        record_file.write(json.dumps({
            "path": self.path,
            "contentType": self.headers.get("Content-Type", ""),
            "userAgent": self.headers.get("User-Agent", ""),
            "body": body.decode("latin-1"),
        }) + "\n")
        record_file.flush()
        if args.delay_ms and next(posts) >= args.delay_from:
            time.sleep(args.delay_ms / 1000)
        reply = b"ignored"
        self.send_response(args.status)
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *_):
        pass


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print("PORT %d" % server.server_address[1], flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
