#!/usr/bin/env python3
"""A shared HTTP cache in front of one upstream, for tests: GET answers are
kept for their s-maxage (else max-age) seconds, keyed by the request target,
unless they say no-store or private. Prints "caching proxy listening on PORT"
once it accepts connections. GET /__proxy/stats answers
{"requests": N, "hits": H, "misses": M} (shape requests only) and
DELETE /__proxy/stats zeroes the counts.

usage: caching_proxy.py UPSTREAM_PORT
"""
import http.client
import http.server
import json
import re
import sys
import threading
import time

UPSTREAM_PORT = int(sys.argv[1])
cache = {}  # target -> (expires, status, headers, body)
stats = {"requests": 0, "hits": 0, "misses": 0}
lock = threading.Lock()
HOP_BY_HOP = {"connection", "transfer-encoding", "keep-alive", "content-length"}


def freshness(headers):
    control = ", ".join(v for k, v in headers if k.lower() == "cache-control").lower()
    if not control or "no-store" in control or "private" in control:
        return None
    for name in ("s-maxage", "max-age"):
        match = re.search(name + r"\s*=\s*(\d+)", control)
        if match:
            return int(match.group(1))
    return None


class Proxy(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, headers, body):
        self.send_response(status)
        for name, value in headers:
            if name.lower() not in HOP_BY_HOP:
                self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def do_DELETE(self):
        if self.path == "/__proxy/stats":
            with lock:
                for key in stats:
                    stats[key] = 0
            return self.answer(200, [("Content-Type", "application/json")], b"{}")
        self.forward("DELETE")

    def do_POST(self):
        self.forward("POST")

    def do_GET(self):
        if self.path == "/__proxy/stats":
            with lock:
                body = json.dumps(stats).encode()
            return self.answer(200, [("Content-Type", "application/json")], body)
        shape = self.path.startswith("/v1/shape")
        if shape:
            with lock:
                stats["requests"] += 1
                kept = cache.get(self.path)
                if kept and kept[0] > time.monotonic():
                    stats["hits"] += 1
                    return self.answer(kept[1], kept[2], kept[3])
                stats["misses"] += 1
        status, headers, body = self.forward("GET", reply=False)
        seconds = freshness(headers) if shape else None
        if seconds:
            with lock:
                cache[self.path] = (time.monotonic() + seconds, status, headers, body)
        self.answer(status, headers, body)

    def forward(self, method, reply=True):
        length = int(self.headers.get("Content-Length") or 0)
        payload = self.rfile.read(length) if length else None
        upstream = http.client.HTTPConnection("127.0.0.1", UPSTREAM_PORT, timeout=120)
        headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP_BY_HOP and k.lower() != "host"}
        upstream.request(method, self.path, body=payload, headers=headers)
        response = upstream.getresponse()
        body = response.read()
        result = (response.status, response.getheaders(), body)
        upstream.close()
        if reply:
            self.answer(*result)
        return result


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Proxy)
server.daemon_threads = True
print("caching proxy listening on %d" % server.server_address[1], flush=True)
server.serve_forever()
