"""A local FTP server for the FTP client tests, on pyftpdlib.

Run with /usr/bin/python3 and one argument, a JSON file:
  {"root": folder, "log": file, "full_flag": file,
   "tls": "ca-signed" or "self-signed", "tls_folder": folder,
   "users": [{"name": ..., "password": ..., "write": true,
              "dos": false, "dots": false, "syst": reply,
              "drop_after": N, "stall_after": N, "full_after": N,
              "flagged_full": false, "perm": "elradfmwMT",
              "download": "other", "refuse": ["RMD"]}]}
It listens on 127.0.0.1 at a free port and prints that port on one line.
Each user's switches shape its sessions: "dos" names Windows in SYST and
lists folders DOS-style, "dots" adds "." and ".." to folder listings, and the
byte counts fault every data connection (upload and download) after that
many bytes: "drop_after" closes it, "stall_after" stops moving data,
"full_after" (uploads) answers 552 and keeps the partial file.
"flagged_full" runs uploads full at once while the "full_flag" file exists,
and "syst" is the whole reply to SYST. "perm" gives the user pyftpdlib's
permissions outright, "download" serves other bytes ("other") or none
("nothing") for every file, and "refuse" answers the commands it names with
550. Every command
received is appended to the log, one line each, passwords masked.

With "tls" the server offers AUTH TLS (and protected data connections) with
a certificate for 127.0.0.1 and localhost that it makes with openssl in
"tls_folder": signed by a test CA whose certificate it writes there as
"ca.pem" ("ca-signed"), or signed by itself ("self-signed"; "ca.pem" is
still written, and does not vouch for it). Data connections of a TLS server
take no faults.
"""

import json
import logging
import os
import subprocess
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


def user_options(cmd_channel):
    return cmd_channel.server_options.get(cmd_channel.username or "", {})


class FaultyDTPHandler(DTPHandler):
    """A data connection that drops, stalls or runs full on its user's switch."""

    def __init__(self, sock, cmd_channel):
        self._faulted = False
        self._moved = 0
        DTPHandler.__init__(self, sock, cmd_channel)

    def _limit(self):
        options = user_options(self.cmd_channel)
        flag = self.cmd_channel.full_flag
        if options.get("flagged_full") and flag and os.path.exists(flag):
            return "full_after", 0
        for switch in ("drop_after", "stall_after", "full_after"):
            if switch in options:
                return switch, options[switch]
        return None, None

    def _fault(self, switch):
        self._faulted = True
        if switch == "stall_after":
            # No events at all: the peer waits for bytes that never come.
            self.modify_ioloop_events(0)
            return
        if switch == "full_after" and self.receive:
            self._resp = ("552 Insufficient storage space.", lambda *a: None)
        else:
            self._resp = ("426 Connection closed; transfer aborted.", lambda *a: None)
        self.close()

    def send(self, data):
        if self._faulted:
            return 0
        switch, limit = self._limit()
        if switch is None or switch == "full_after":
            return DTPHandler.send(self, data)
        room = limit - self._moved
        sent = DTPHandler.send(self, data[:room]) if room > 0 else 0
        self._moved += sent
        if self._moved >= limit:
            self.ioloop.call_later(0, self._fault, switch)
        return sent

    def handle_read(self):
        if self._faulted:
            return
        switch, limit = self._limit()
        if switch is None:
            return DTPHandler.handle_read(self)
        try:
            chunk = self.recv(self.ac_in_buffer_size)
        except Exception:
            return self.handle_error()
        if not chunk:
            self.transfer_finished = True
            return
        room = limit - self._moved
        kept = chunk[:max(room, 0)]
        self._moved += len(kept)
        self.tot_bytes_received += len(kept)
        self.file_obj.write(kept)
        if self._moved >= limit:
            self.file_obj.flush()
            self._fault(switch)

    handle_read_event = handle_read


class TestFTPHandler(FTPHandler):
    dtp_handler = FaultyDTPHandler
    use_sendfile = False
    server_options = {}
    command_log = None
    full_flag = None

    def pre_process_command(self, line, cmd, arg):
        shown = "PASS ******" if cmd == "PASS" else line
        with open(self.command_log, "a", encoding="utf-8", errors="surrogateescape") as log:
            log.write(shown + "\n")
        if cmd in user_options(self).get("refuse", ()):
            self.respond("550 Not allowed for this user.")
            return None
        return FTPHandler.pre_process_command(self, line, cmd, arg)

    def ftp_RETR(self, file):
        served = user_options(self).get("download")
        if served is None:
            return FTPHandler.ftp_RETR(self, file)
        self.push_dtp_data(b"" if served == "nothing" else b"not the bytes that were stored", cmd="RETR")
        return file

    def ftp_SYST(self, line):
        if user_options(self).get("syst"):
            self.respond(user_options(self)["syst"])
        elif user_options(self).get("dos"):
            self.respond("215 Windows_NT")
        else:
            FTPHandler.ftp_SYST(self, line)

    def ftp_LIST(self, path):
        options = user_options(self)
        if not options.get("dos") and not options.get("dots"):
            return FTPHandler.ftp_LIST(self, path)
        try:
            if self.fs.isdir(path):
                basedir, names, dots = path, sorted(self.fs.listdir(path)), options.get("dots")
            else:
                self.fs.lstat(path)
                (basedir, name), dots = os.path.split(path), False
                names = [name]
        except OSError as err:
            self.respond("550 %s." % err.strerror)
            return None
        if options.get("dos"):
            lines = [dos_line(os.path.join(basedir, n), n) for n in names]
            if dots:
                lines = [dos_line(basedir, "."), dos_line(basedir, "..")] + lines
            data = "".join(lines).encode("utf-8", "surrogateescape")
        else:
            data = b"".join(self.fs.format_list(basedir, names))
            if dots:
                data = b"".join(b"drwxr-xr-x   2 owner    group        4096 Jan 01 10:00 %s\r\n" % d
                                for d in (b".", b"..")) + data
        self.push_dtp_data(data, cmd="LIST")
        return path


class TestTLSDTPHandler(TLS_DTPHandler):
    """pyftpdlib 1.5.7 closes a data connection that turns readable before
    its transfer command, and a client's TLS handshake does just that."""

    def readable(self):
        return self._ssl_accepting or TLS_DTPHandler.readable(self)


class TestTLSHandler(TestFTPHandler, TLS_FTPHandler):
    dtp_handler = TestTLSDTPHandler


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificate(folder, mode):
    """Writes the test CA ("ca.pem") and the server's certificate and key;
    answers the paths of the server's two files."""
    new_key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2"]
    ca, ca_key = os.path.join(folder, "ca.pem"), os.path.join(folder, "ca-key.pem")
    cert, key = os.path.join(folder, "server.pem"), os.path.join(folder, "server-key.pem")
    openssl("req", "-x509", *new_key, "-keyout", ca_key, "-out", ca, "-subj", "/CN=Brimvel test CA")
    issuer = ["-CA", ca, "-CAkey", ca_key] if mode == "ca-signed" else []
    openssl("req", "-x509", *issuer, *new_key, "-keyout", key, "-out", cert, "-subj", "/CN=127.0.0.1",
            "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-addext", "basicConstraints=critical,CA:FALSE")
    return cert, key


def dos_line(path, name):
    st = os.lstat(path)
    stamp = time.strftime("%m-%d-%y  %I:%M%p", time.localtime(st.st_mtime))
    if os.path.isdir(path):
        return "%s       <DIR>          %s\r\n" % (stamp, name)
    return "%s %20d %s\r\n" % (stamp, st.st_size, name)


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        config = json.load(f)
    authorizer = DummyAuthorizer()
    options = {}
    for user in config["users"]:
        perm = user.get("perm") or ("elradfmwMT" if user.get("write", True) else "elr")
        authorizer.add_user(user["name"], user["password"], config["root"], perm=perm)
        options[user["name"]] = user
    handler = TestFTPHandler
    if config.get("tls"):
        handler = TestTLSHandler
        handler.certfile, handler.keyfile = make_certificate(config["tls_folder"], config["tls"])
    TestFTPHandler.authorizer = authorizer
    TestFTPHandler.server_options = options
    TestFTPHandler.command_log = config["log"]
    TestFTPHandler.full_flag = config.get("full_flag")
    TestFTPHandler.banner = "brimvel test server"
    # Refused logins answer at once: the tests wait for them.
    TestFTPHandler.auth_failed_timeout = 0
    server = FTPServer(("127.0.0.1", 0), handler)
    server.max_cons = 64
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    logging.basicConfig(level=logging.CRITICAL)
    main()
