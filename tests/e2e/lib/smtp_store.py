#!/usr/bin/python3
"""smtp_store.py DIR [PORT]

An SMTP server for the tests (aiosmtpd) on 127.0.0.1:PORT (25), usually in a
private network namespace.  Message N (0001, 0002, ...) is stored as
DIR/N.eml, the DATA bytes as received (dots undone), and then DIR/N.env:
    HELO <name given>
    FROM <envelope sender>
    TO <recipient>          one line per accepted recipient
A recipient whose local part starts with "reject" is refused with a 550.
DIR/.ready appears once the server listens; SIGTERM or SIGINT stops it.
"""
import os, signal, sys, threading

from aiosmtpd.controller import Controller


class Store:
    def __init__(self, directory):
        self.directory = directory
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.split("@", 1)[0].lower().startswith("reject"):
            return "550 5.1.1 <%s>: no such user" % address
        envelope.rcpt_tos.append(address)  # this hook must accept it itself
        return "250 2.1.5 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.directory, "%04d" % self.count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        env = ["HELO %s" % session.host_name, "FROM %s" % envelope.mail_from]
        env += ["TO %s" % r for r in envelope.rcpt_tos]
        with open(base + ".env.new", "w") as f:
            f.write("\n".join(env) + "\n")
        os.rename(base + ".env.new", base + ".env")  # .env last: the pair is complete
        return "250 2.0.0 stored as %04d" % self.count


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    directory = os.path.abspath(sys.argv[1])
    os.makedirs(directory, exist_ok=True)
    port = int(sys.argv[2]) if len(sys.argv) == 3 else 25
    controller = Controller(Store(directory), hostname="127.0.0.1", port=port)
    controller.start()
    open(os.path.join(directory, ".ready"), "w").close()
    stop = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: stop.set())
    stop.wait()
    controller.stop()


if __name__ == "__main__":
    main()
