#!/usr/bin/env python3
"""An HTTP server on 127.0.0.1 that sends every file's body at a fixed rate, as a slow
link would: in steps of 16 KiB, each leaving when the clock says the bytes before it
have had their time (so the last byte leaves at size / rate seconds and the rate does
not drift). Headers go at once. For the paced loads of bench/peers and bench_load.

Usage: paced_server.py PORT DIRECTORY [BYTES_PER_SECOND]   (default 10 MB/s)
"""

import functools
import http.server
import socket
import sys
import time

STEP = 16384


class PacedHandler(http.server.SimpleHTTPRequestHandler):
    rate = 10e6

    def setup(self):
        super().setup()
        # Each step leaves as it is written, not held back for the one before's ACK.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def copyfile(self, source, outputfile):
        start = time.monotonic()
        sent = 0
        while True:
            step = source.read(STEP)
            if not step:
                return
            sent += len(step)
            delay = start + sent / self.rate - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            outputfile.write(step)

    def log_message(self, format, *args):
        pass


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    port, directory = int(sys.argv[1]), sys.argv[2]
    PacedHandler.rate = float(sys.argv[3]) if len(sys.argv) == 4 else 10e6
    handler = functools.partial(PacedHandler, directory=directory)
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
