"""A SOCKS5 stand-in for the FTP client's proxy tests.

Run with /usr/bin/python3 and one argument, a log file. It listens on
127.0.0.1 at a free port and prints that port on one line. For each client
it takes the greeting (no authentication, else user and password, whichever
the client offers), appends the address of the CONNECT request to the log as
one line, "<address type> <address> <port>" (type 1 an IPv4 address, 3 a
name, 4 an IPv6 address), then refuses the connection and closes. It relays
nothing.
"""

import ipaddress
import socketserver
import struct
import sys


def read(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise ConnectionError("client closed")
        data += chunk
    return data


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        sock = self.request
        try:
            _, count = read(sock, 2)
            methods = read(sock, count)
            method = 0 if 0 in methods else 2 if 2 in methods else 0xFF
            sock.sendall(bytes([5, method]))
            if method == 0xFF:
                return
            if method == 2:
                read(sock, 1)
                read(sock, read(sock, 1)[0])
                read(sock, read(sock, 1)[0])
                sock.sendall(bytes([1, 0]))
            _, _, _, kind = read(sock, 4)
            if kind == 1:
                address = str(ipaddress.IPv4Address(read(sock, 4)))
            elif kind == 4:
                address = str(ipaddress.IPv6Address(read(sock, 16)))
            else:
                address = read(sock, read(sock, 1)[0]).decode("utf-8", "replace")
            (port,) = struct.unpack("!H", read(sock, 2))
            with open(self.server.log, "a", encoding="utf-8") as log:
                log.write("%d %s %d\n" % (kind, address, port))
            # Connection refused.
            sock.sendall(bytes([5, 5, 0, 1, 0, 0, 0, 0, 0, 0]))
        except ConnectionError:
            pass


def main():
    server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.log = sys.argv[1]
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
