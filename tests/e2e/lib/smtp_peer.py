#!/usr/bin/python3
"""smtp_peer.py MODE LOG [PORT]

A scripted SMTP server on 127.0.0.1:PORT (25) for what a real server never
does.  The client's lines go to LOG; LOG.ready appears once it listens.
RCPT of an address with "reject" in it is refused (550).  MODE:
  normal                behaves
  multiline             a greeting of three lines
  stall                 says nothing
  drip-greeting         the greeting a byte at a time, without end
  endless-line          a greeting line without end
  endless-continuation  greeting continuation lines without end
  drip-final            the answer to the message's end dripped
  drop-before-accept    hangs up instead of accepting the message
  drop-after-accept     hangs up right after accepting it
  strip                 EHLO without STARTTLS (an attacker stripping it)
  inject                STARTTLS answered with its go-ahead and a line more
"""
import sys
import time

import peer

mode, log = sys.argv[1], sys.argv[2]
port = int(sys.argv[3]) if len(sys.argv) > 3 else 25


def serve_starttls(c):
    say = lambda t: c.sendall(t.encode())
    say("220 peer.test ESMTP\r\n")
    for line in peer.lines(c, log):
        cmd = line[:4].upper()
        if cmd == b"EHLO":
            say("250-peer.test\r\n250-AUTH PLAIN\r\n" +
                ("250 STARTTLS\r\n" if mode == "inject" else "250 SIZE\r\n"))
        elif cmd == b"STAR":
            say("220 ready to start TLS\r\n250-peer.test\r\n250 AUTH PLAIN\r\n")
        elif cmd == b"QUIT":
            say("221 bye\r\n")
            break
        else:
            say("250 ok\r\n")


def serve(c):
    say = lambda t: c.sendall(t.encode())
    if mode == "stall":
        time.sleep(3600)
    if mode == "drip-greeting":
        peer.drip(c, "220-slow\r\n")
    if mode == "endless-line":
        say("220 ")
        peer.babble(c, "x")
    if mode == "endless-continuation":
        peer.babble(c, "220-more\r\n")
    say("220-peer.test first\r\n220-second\r\n220 ready\r\n" if mode == "multiline"
        else "220 peer.test\r\n")
    data = False
    for line in peer.lines(c, log):
        if data:
            if line == b".\r\n":
                data = False
                if mode == "drop-before-accept":
                    break
                if mode == "drip-final":
                    peer.drip(c, "250-slow\r\n")
                say("250 queued\r\n")
                if mode == "drop-after-accept":
                    break
            continue
        cmd = line[:4].upper()
        if cmd == b"DATA":
            say("354 go\r\n")
            data = True
        elif cmd == b"QUIT":
            say("221 bye\r\n")
            break
        elif cmd == b"RCPT" and b"reject" in line:
            say("550 5.1.1 no such user here\r\n")
        else:
            say("250 ok\r\n")


peer.run(port, log, serve_starttls if mode in ("strip", "inject") else serve)
