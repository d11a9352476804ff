"""A local HTTPS server for the tests of the update download and check.

Run with /usr/bin/python3 and one argument, a folder. It makes a
self-signed certificate for 127.0.0.1 and localhost there with openssl ("cert.pem", which
the client takes as its only CA, and "key.pem"), listens on 127.0.0.1 at a
free port and prints that port on one line.

Each request (GET or POST) is answered from "routes.json" in the folder, read
anew for every request: {path: {"status": 200, "body_file": file,
"length": true, "stall_after": N, "cut_after": N, "padding": N,
"hold_after": N, "pause_ms": N, "location": address}}. "length"
false sends no Content-Length (the body ends when the connection closes);
"stall_after" sends that many bytes of the body and then nothing more;
"cut_after" sends that many bytes of the body and closes the connection;
"hold_after" sends that many bytes of the body, then the rest once a file
"released" is in the folder;
"padding" adds that many bytes of header lines before the body; "pause_ms"
waits between body chunks of 16 KiB; "location" sends that Location
header. A path without a route is answered 404.
Every request is appended to "requests.log" as one JSON line: method, path,
headers and body (bytes as Latin-1).
"""

import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time

CHUNK = 16384


class Handler(http.server.BaseHTTPRequestHandler):
    # HTTP/1.0: every answer ends with its connection.
    protocol_version = "HTTP/1.0"

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        self.answer(b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.answer(self.rfile.read(length) if length > 0 else b"")

    def answer(self, body):
        folder = self.server.folder
        record = {
            "method": self.command,
            "path": self.path,
            "headers": {name.lower(): value for name, value in self.headers.items()},
            "body": body.decode("latin-1"),
        }
        with self.server.log_lock:
            with open(os.path.join(folder, "requests.log"), "a", encoding="utf-8") as log:
                log.write(json.dumps(record) + "\n")
        try:
            with open(os.path.join(folder, "routes.json"), encoding="utf-8") as file:
                routes = json.load(file)
        except (OSError, ValueError):
            routes = {}
        route = routes.get(self.path)
        if route is None:
            self.send_error(404)
            return
        data = b""
        if route.get("body_file"):
            with open(route["body_file"], "rb") as file:
                data = file.read()
        self.send_response(route.get("status", 200))
        self.send_header("Content-Type", "application/octet-stream")
        if route.get("location"):
            self.send_header("Location", route["location"])
        if route.get("length", True):
            self.send_header("Content-Length", str(len(data)))
        padding = route.get("padding", 0)
        line = 0
        while padding > 0:
            value = "x" * max(1, min(padding - 14, 4000))
            self.send_header("X-Padding-%d" % line, value)
            padding -= len(value) + 14
            line += 1
        self.end_headers()
        stall = route.get("stall_after")
        if stall is not None:
            data = data[:stall]
        cut = route.get("cut_after")
        if cut is not None:
            data = data[:cut]
        hold = route.get("hold_after")
        if hold is not None:
            self.wfile.write(data[:hold])
            self.wfile.flush()
            released = os.path.join(self.server.folder, "released")
            while not os.path.exists(released) and not self.server.stopped.is_set():
                time.sleep(0.02)
            data = data[hold:]
        pause = route.get("pause_ms", 0) / 1000.0
        for start in range(0, len(data), CHUNK):
            if start and pause:
                time.sleep(pause)
            self.wfile.write(data[start:start + CHUNK])
        self.wfile.flush()
        if stall is not None:
            # Holds the connection open without a byte more until the
            # server ends.
            self.server.stopped.wait()


def main():
    folder = sys.argv[1]
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.folder = folder
    server.log_lock = threading.Lock()
    server.stopped = threading.Event()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    # The handshake runs in the request's thread, not in accept.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
