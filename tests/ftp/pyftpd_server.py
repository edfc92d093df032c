"""pyftpdlib on loopback for the ftp tests.

pyftpd_server.py IP PORT ROOT [--user NAME:PASSWORD] [--no-passive]
                 [--canned FILE] [--no-anonymous]

--no-passive answers PASV and EPSV with 502 so the client must use PORT;
--canned serves the lines of FILE (CRLF-ended as they stand) for every LIST.
"""
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    ip, port, root = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    args = sys.argv[4:]
    users, passive, canned, anonymous = [], True, None, True
    while args:
        a = args.pop(0)
        if a == "--user":
            name, password = args.pop(0).split(":", 1)
            users.append((name, password))
        elif a == "--no-passive":
            passive = False
        elif a == "--canned":
            with open(args.pop(0), "rb") as f:
                canned = f.read().split(b"\n")
        elif a == "--no-anonymous":
            anonymous = False
    authorizer = DummyAuthorizer()
    for name, password in users:
        authorizer.add_user(name, password, root, perm="elr")
    if anonymous:
        authorizer.add_anonymous(root)

    class CannedFS(AbstractedFS):
        def format_list(self, basedir, listing, ignore_err=True):
            for line in canned:
                if line:
                    yield line + b"\n"

    class Handler(FTPHandler):
        def ftp_PASV(self, line):
            if not passive:
                self.respond("502 Passive mode is switched off here.")
                return
            return FTPHandler.ftp_PASV(self, line)

        def ftp_EPSV(self, line):
            if not passive:
                self.respond("502 Passive mode is switched off here.")
                return
            return FTPHandler.ftp_EPSV(self, line)

    Handler.authorizer = authorizer
    Handler.permit_foreign_addresses = False
    if canned is not None:
        Handler.abstracted_fs = CannedFS
    server = FTPServer((ip, port), Handler)
    server.serve_forever()


if __name__ == "__main__":
    main()
