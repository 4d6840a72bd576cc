#!/usr/bin/python3
"""pop3_peer.py MODE LOG

A scripted POP3 server on 127.0.0.1:110 that offers two messages and
misbehaves after the good first one (or before).  The client's lines go to
LOG; LOG.ready appears once it listens.  MODE:
  drip-greeting   the greeting a byte at a time, without end
  endless-status  a status line without end
  drip-body       the second message a byte at a time, without end
  endless-line    the second message one endless line
  repeat-lines    the second message's lines repeated without end
"""
import sys
import time

import peer

mode, log = sys.argv[1], sys.argv[2]
GOOD = "From: ann@x.test\r\nSubject: good\r\n\r\nkept\r\n..dot\r\n.\r\n"


def serve(c):
    say = lambda t: c.sendall(t.encode())
    if mode == "drip-greeting":
        peer.drip(c, "+OK slow")
    if mode == "endless-status":
        say("+OK ")
        peer.babble(c, "x" * 65)
    say("+OK ready\r\n")
    for line in peer.lines(c, log):
        cmd = line.split()
        if cmd[0] == b"STAT":
            say("+OK 2 100\r\n")
        elif cmd[0] == b"RETR" and cmd[1] == b"1":
            say("+OK\r\n" + GOOD)
        elif cmd[0] == b"RETR":
            say("+OK\r\nFrom: bad@x.test\r\nSubject: bad\r\n\r\n")
            if mode == "drip-body":
                peer.drip(c, "dripping\r\n")
            if mode == "endless-line":
                peer.babble(c, "x" * 65)
            if mode == "repeat-lines":
                while True:
                    say("again\r\n" * 10)
                    time.sleep(0.01)
        elif cmd[0] == b"QUIT":
            say("+OK bye\r\n")
            break
        else:
            say("+OK\r\n")


peer.run(110, log, serve)
