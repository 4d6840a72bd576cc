#!/usr/bin/python3
"""pop3_fake.py MODE LOG [PORT]

A misbehaving POP3 server on 127.0.0.1:PORT (110) for the refusal tests.
Every line a client sends is appended to LOG.  MODE:
  nostls   CAPA without STLS (a man in the middle stripping it)
  inject   offers STLS and answers it with "+OK" and a second, injected line
  refuse   offers STLS and answers it with "-ERR"
LOG.ready appears once the server listens.
"""
import socketserver, sys

MODE, LOG = sys.argv[1], sys.argv[2]


class Session(socketserver.StreamRequestHandler):
    def say(self, text):
        self.wfile.write(text.encode("latin-1") + b"\r\n")

    def handle(self):
        self.say("+OK fake POP3 server ready")
        for raw in self.rfile:
            with open(LOG, "ab") as log:
                log.write(raw)
            cmd = raw.decode("latin-1").strip().split(" ")[0].upper()
            if cmd == "CAPA":
                self.say("+OK")
                self.say("USER")
                self.say("UIDL")
                if MODE != "nostls":
                    self.say("STLS")
                self.say(".")
            elif cmd == "STLS" and MODE == "inject":
                self.wfile.write(b"+OK Begin TLS\r\n+OK injected\r\n")
            elif cmd == "STLS":
                self.say("-ERR not now")
            elif cmd == "QUIT":
                self.say("+OK bye")
                return
            else:
                self.say("+OK")


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that hangs up (or speaks TLS) is what the tests do


server = Server(("127.0.0.1", int(sys.argv[3]) if len(sys.argv) > 3 else 110), Session)
open(LOG + ".ready", "w").close()
server.serve_forever()
