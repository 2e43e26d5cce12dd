"""Answers every GET on 127.0.0.1:PORT after a pause, with a small HTML page.
    python3 slowserver.py PORT DELAY_MS
For the idle-CPU benchmark: the checker has nothing to do but wait."""
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PAGE = (b"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>slow</title></head>"
        b"<body><h1>slow</h1></body></html>\n")


class Slow(BaseHTTPRequestHandler):
    def do_GET(self):
        time.sleep(DELAY)
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(PAGE)))
        self.end_headers()
        self.wfile.write(PAGE)

    def log_message(self, *args):
        pass


if __name__ == "__main__":
    DELAY = int(sys.argv[2]) / 1000.0
    server = ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Slow)
    server.daemon_threads = True
    server.serve_forever()
