"""Answers every GET on 127.0.0.1:PORT after a pause, with a small HTML page.
    python3 slowserver.py PORT DELAY_MS
For the idle-CPU benchmark (the checker has nothing to do but wait) and for measuring how many
requests a tool really has in flight at once:
    /links/N    answered at once: a page that links to /slow/0 ... /slow/N-1
    /peak       answered at once: the most requests that were in flight together since the
                last /peak (this one not counted), as a number; the count starts again
    anything else: the small page, after the pause"""
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PAGE = (b"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>slow</title></head>"
        b"<body><h1>slow</h1></body></html>\n")

lock = threading.Lock()
in_flight = 0
peak = 0


class Slow(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # The header and the body go out in two writes: without TCP_NODELAY the body would wait for
    # the client's delayed ACK (about 40 ms) on every kept-alive connection.
    disable_nagle_algorithm = True

    def answer(self, body):
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        global in_flight, peak
        if self.path == "/peak":
            with lock:
                seen, peak = peak, 0
            self.answer(b"%d\n" % seen)
            return
        if self.path.startswith("/links/"):
            count = int(self.path[len("/links/"):])
            links = "".join('<a href="/slow/%d">%d</a>\n' % (i, i) for i in range(count))
            self.answer(("<!DOCTYPE html><html><head><title>links</title></head><body>\n%s"
                         "</body></html>\n" % links).encode())
            return
        with lock:
            in_flight += 1
            peak = max(peak, in_flight)
        try:
            time.sleep(DELAY)
            self.answer(PAGE)
        finally:
            with lock:
                in_flight -= 1

    def log_message(self, *args):
        pass


if __name__ == "__main__":
    DELAY = int(sys.argv[2]) / 1000.0
    server = ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Slow)
    server.daemon_threads = True
    server.handle_error = lambda request, address: None    # clients that hang up early
    server.serve_forever()
