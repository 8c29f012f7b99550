#!/usr/bin/env python3
"""A small HTTP peer for the tests.

Binds 127.0.0.1 (port 0, or the port given as the first argument) and prints
the port as its first line of standard output. Routes, for any method:
  /echo             the request back as JSON: method, path, headers ([name,
                    value] in order), body (text), bodyBase64, bodyLength
  /reflect          the request body back as the response body
  /status/<code>    that status, body "status <code>"
  /slow/<ms>        waits, then 200 "slow"
  /bytes/<n>        n bytes, byte i being i % 256
  /unsized/<n>      the same bytes with no length announced, then the
                    connection closes
  /headers          repeated response headers (X-Multi twice, Set-Cookie twice)
  /redirect/<n>     n redirects, then /echo
  /redirect-to?url= one redirect to the given URL
  PUT /store/<path> keeps the body, whatever its If-Match or If-None-Match
                    say (a server that ignores them); GET /store/<path> gives
                    it back (404 if none); MKCOL /store/<path> answers 201
  /_log             JSON list of the requests seen before: method, path,
                    bodyLength, sha256 of the body
"""
import base64
import hashlib
import json
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

stored = {}
log = []
lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass  # nobody reads standard error while the tests run

    def reply(self, status, body=b"", content_type="text/plain", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        url = urllib.parse.urlsplit(self.path)
        path = url.path
        with lock:
            seen = list(log)
            if path != "/_log":
                log.append({"method": self.command, "path": path, "bodyLength": len(body),
                            "sha256": hashlib.sha256(body).hexdigest()})
        parts = path.strip("/").split("/", 1)
        route, rest = parts[0], parts[1] if len(parts) > 1 else ""

        if route == "echo":
            record = {"method": self.command, "path": self.path,
                      "headers": [[name, value] for name, value in self.headers.items()],
                      "body": body.decode("utf-8", "replace"),
                      "bodyBase64": base64.b64encode(body).decode("ascii"),
                      "bodyLength": len(body)}
            self.reply(200, json.dumps(record).encode(), "application/json")
        elif route == "reflect":
            self.reply(200, body, "application/octet-stream")
        elif route == "status":
            self.reply(int(rest), ("status " + rest).encode())
        elif route == "slow":
            time.sleep(int(rest) / 1000)
            self.reply(200, b"slow")
        elif route == "bytes":
            self.reply(200, bytes(i % 256 for i in range(int(rest))), "application/octet-stream")
        elif route == "unsized":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(bytes(i % 256 for i in range(int(rest))))
            self.close_connection = True
        elif route == "headers":
            self.reply(200, b"headers", headers=[("X-Multi", "one"), ("Set-Cookie", "a=1"),
                                                 ("X-Multi", "two"), ("Set-Cookie", "b=2")])
        elif route == "redirect":
            left = int(rest)
            target = "/echo" if left <= 0 else "/redirect/%d" % (left - 1)
            self.reply(302, headers=[("Location", target)])
        elif route == "redirect-to":
            target = urllib.parse.parse_qs(url.query).get("url", ["/echo"])[0]
            self.reply(302, headers=[("Location", target)])
        elif route == "store" and self.command == "PUT":
            with lock:
                stored[rest] = body
            self.reply(201, b"stored")
        elif route == "store" and self.command == "MKCOL":
            self.reply(201, b"made")
        elif route == "store":
            with lock:
                found = stored.get(rest)
            if found is None:
                self.reply(404, b"not stored")
            else:
                self.reply(200, found, "application/octet-stream")
        elif route == "_log":
            self.reply(200, json.dumps(seen).encode(), "application/json")
        else:
            self.reply(404, b"no such route")

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = do_MKCOL = handle_any


class Server(ThreadingHTTPServer):
    daemon_threads = True
    # Tests open dozens of connections at once: with the default backlog of 5
    # the kernel drops some and the client waits out its retransmissions.
    request_queue_size = 128

    def handle_error(self, request, client_address):
        pass  # a client that gave up (a timeout test) is no error here


def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 0
    server = Server(("127.0.0.1", port), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
