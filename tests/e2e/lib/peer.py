"""Scaffolding for the scripted peers (lib/pop3_peer.py, lib/smtp_peer.py):
servers that misbehave as no real one does, one connection at a time."""
import socket
import time


def run(port, log, serve):
    """Listens on 127.0.0.1:PORT, makes LOG.ready, then calls serve(conn)
    for each connection; a client going away mid-answer ends only that one."""
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", port))
    s.listen(5)
    open(log + ".ready", "w").close()
    while True:
        c, _ = s.accept()
        try:
            serve(c)
        except OSError:
            pass                          # the client went away mid-answer
        try:
            c.shutdown(socket.SHUT_RDWR)  # a file object would keep it open
        except OSError:
            pass                          # the client went first
        c.close()


def drip(c, text, pause=0.05):
    """Sends TEXT a byte at a time, PAUSE apart, without end."""
    while True:
        for b in text.encode():
            c.sendall(bytes([b]))
            time.sleep(pause)


def babble(c, text):
    """Sends TEXT over and over without end."""
    while True:
        c.sendall(text.encode() * 1000)


def lines(c, log):
    """The client's lines, each appended to LOG as it comes."""
    out = open(log, "ab")
    for line in c.makefile("rb"):
        out.write(line)
        out.flush()
        yield line
