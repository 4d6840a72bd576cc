#!/usr/bin/python3
"""Starts vekprog on a pseudo-terminal, waits until it has put the terminal
into raw mode and asks for a command, sends it a fatal signal, and checks that the terminal's mode
is back to what it was.  Prints one line per check; exit status 0 when all
passed.  Usage: signal_restore.py SIGNAL -- COMMAND...
"""
import os, pty, select, signal, sys, termios, time

def main(argv):
    sig = getattr(signal, argv[0])
    cmd = argv[argv.index("--") + 1:]
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(cmd[0], cmd)
    deadline = time.time() + 60
    raw = False
    shown = b""
    # The prompt comes last before the wait for a key.
    while time.time() < deadline and not (raw and b"Command:" in shown):
        r, _, _ = select.select([fd], [], [], 0.1)
        if r:
            try:
                shown = (shown + os.read(fd, 65536))[-4096:]
            except OSError:
                break
        raw = raw or not termios.tcgetattr(fd)[3] & termios.ICANON
    if not raw:
        print("FAIL: the program never put the terminal into raw mode")
        return 1
    if b"Command:" not in shown:
        print("FAIL: the program never asked for a command")
        return 1
    os.kill(pid, sig)
    _, status = os.waitpid(pid, 0)
    mode = termios.tcgetattr(fd)
    ok = (mode[3] & termios.ICANON) and (mode[3] & termios.ECHO)
    died_by = os.WTERMSIG(status) if os.WIFSIGNALED(status) else None
    print(("ok" if ok else "FAIL") + f": terminal mode after {argv[0]} (killed by {died_by})")
    return 0 if ok and died_by == sig else 1

sys.exit(main(sys.argv[1:]))
