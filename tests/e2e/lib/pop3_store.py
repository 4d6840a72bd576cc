#!/usr/bin/python3
"""pop3_store.py DIR USER:PASSWORD [PORT]

A POP3 server for the tests on 127.0.0.1:PORT (110), usually in a private
network namespace.  USER's messages are the files of DIR/mail/USER/Maildir/new
(and cur), in name order; lines may end in LF or CR LF.  USER/PASS login,
STAT LIST UIDL RETR TOP DELE RSET NOOP QUIT; deletions take effect only at a
QUIT, as the protocol wants, so a client that hangs up loses nothing.
DIR/.ready appears once the server listens; SIGTERM or SIGINT stops it.
With POP3_STORE_NO_UIDL=1 in the environment it cannot name its messages
(UIDL answers -ERR), as some old servers.
"""
import os, signal, socketserver, sys


def messages(maildir):
    names = []
    for sub in ("cur", "new"):
        d = os.path.join(maildir, sub)
        if os.path.isdir(d):
            names += [os.path.join(d, n) for n in os.listdir(d)]
    return sorted(names, key=os.path.basename)


class Session(socketserver.StreamRequestHandler):
    def say(self, text):
        self.wfile.write(text.encode("latin-1") + b"\r\n")

    def handle(self):
        self.say("+OK test POP3 server ready")
        user, maildir, box, deleted = None, None, None, set()
        for raw in self.rfile:
            words = raw.decode("latin-1").rstrip("\r\n").split(" ")
            cmd, args = words[0].upper(), words[1:]
            if cmd == "QUIT":
                for i in deleted:
                    try:
                        os.unlink(box[i])
                    except FileNotFoundError:
                        pass
                self.say("+OK bye")
                return
            if box is None:  # not logged in yet
                if cmd == "USER" and args:
                    user = args[0]
                    self.say("+OK")
                elif cmd == "PASS" and user is not None:
                    if "%s:%s" % (user, " ".join(args)) == self.server.login:
                        maildir = os.path.join(self.server.dir, "mail", user, "Maildir")
                        box = messages(maildir)
                        self.say("+OK logged in")
                    else:
                        user = None
                        self.say("-ERR [AUTH] Authentication failed.")
                else:
                    self.say("-ERR log in first")
                continue
            live = [i for i in range(len(box)) if i not in deleted]
            size = lambda i: os.path.getsize(box[i])

            def number():  # the message named by the first argument, or None
                try:
                    i = int(args[0]) - 1
                except (IndexError, ValueError):
                    return None
                return i if 0 <= i < len(box) and i not in deleted else None

            if cmd == "UIDL" and os.environ.get("POP3_STORE_NO_UIDL") == "1":
                self.say("-ERR unknown command")
            elif cmd == "STAT":
                self.say("+OK %d %d" % (len(live), sum(size(i) for i in live)))
            elif cmd in ("LIST", "UIDL") and not args:
                self.say("+OK")
                for i in live:
                    self.say("%d %s" % (i + 1, size(i) if cmd == "LIST" else os.path.basename(box[i])))
                self.say(".")
            elif cmd in ("LIST", "UIDL", "RETR", "TOP", "DELE") and number() is None:
                self.say("-ERR no such message")
            elif cmd == "LIST":
                self.say("+OK %d %d" % (number() + 1, size(number())))
            elif cmd == "UIDL":
                self.say("+OK %d %s" % (number() + 1, os.path.basename(box[number()])))
            elif cmd in ("RETR", "TOP"):
                with open(box[number()], "rb") as f:
                    lines = f.read().decode("latin-1").splitlines()
                if cmd == "TOP":
                    head = lines.index("") if "" in lines else len(lines)
                    lines = lines[:head + 1 + int(args[1] if len(args) > 1 else 0)]
                self.say("+OK")
                for line in lines:
                    self.say("." + line if line.startswith(".") else line)
                self.say(".")
            elif cmd == "DELE":
                deleted.add(number())
                self.say("+OK deleted")
            elif cmd == "RSET":
                deleted.clear()
                self.say("+OK")
            elif cmd == "NOOP":
                self.say("+OK")
            else:
                self.say("-ERR unknown command")


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    server = Server(("127.0.0.1", int(sys.argv[3]) if len(sys.argv) == 4 else 110), Session)
    server.dir, server.login = os.path.abspath(sys.argv[1]), sys.argv[2]
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: sys.exit(0))
    open(os.path.join(server.dir, ".ready"), "w").close()
    server.serve_forever()


main()
