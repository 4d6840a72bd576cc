#!/usr/bin/python3
"""Starts vekprog on a pseudo-terminal, waits until it has put the terminal
into raw mode, sends it a fatal signal, and checks that the terminal's mode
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
    before = None
    deadline = time.time() + 10
    raw = False
    while time.time() < deadline:
        r, _, _ = select.select([fd], [], [], 0.1)
        if r:
            try:
                os.read(fd, 65536)
            except OSError:
                break
        lflag = termios.tcgetattr(fd)[3]
        if not lflag & termios.ICANON:
            raw = True
            break
    if not raw:
        print("FAIL: the program never put the terminal into raw mode")
        return 1
    time.sleep(0.3)  # let it reach its key wait
    os.kill(pid, sig)
    _, status = os.waitpid(pid, 0)
    mode = termios.tcgetattr(fd)
    ok = (mode[3] & termios.ICANON) and (mode[3] & termios.ECHO)
    died_by = os.WTERMSIG(status) if os.WIFSIGNALED(status) else None
    print(("ok" if ok else "FAIL") + f": terminal mode after {argv[0]} (killed by {died_by})")
    return 0 if ok and died_by == sig else 1

sys.exit(main(sys.argv[1:]))
