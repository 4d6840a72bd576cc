#!/usr/bin/python3
"""smtp_tls_store.py DIR CERT KEY

The submission server of the TLS tests (aiosmtpd) on 127.0.0.1, storing
messages as smtp_store.py does, with the login added to DIR/N.env as
"AUTH <mechanism> <user>":
    465  implicit TLS, login required
    587  STARTTLS required, then login required
    25   plain SMTP, no TLS, no login; its messages go to DIR/plain
Logins: joe with the password "s3cret pw" (PLAIN, LOGIN), or joe with the
OAuth token "tok-123" (XOAUTH2).  Every login attempt is appended to
DIR/auth.log as "MECHANISM USER ok|refused".  DIR/.ready appears once all
three listen; SIGTERM or SIGINT stops it.
"""
import base64, json, os, signal, ssl, sys, threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword
from smtp_store import Store

USER, PASSWORD, TOKEN = b"joe", b"s3cret pw", "tok-123"


class TlsStore(Store):
    def __init__(self, directory):
        super().__init__(directory)
        os.makedirs(directory, exist_ok=True)
        self.login_log = os.path.join(directory, "auth.log")

    def note(self, mechanism, user, ok):
        with open(self.login_log, "a") as f:
            f.write("%s %s %s\n" % (mechanism, user, "ok" if ok else "refused"))

    def authenticate(self, server, session, envelope, mechanism, data):
        ok = isinstance(data, LoginPassword) and data.login == USER and data.password == PASSWORD
        who = data.login.decode(errors="replace") if isinstance(data, LoginPassword) else "?"
        self.note(mechanism, who, ok)
        session.vek_auth = "AUTH %s %s" % (mechanism, who)
        return AuthResult(success=ok, handled=False)

    async def auth_XOAUTH2(self, server, args):
        if len(args) > 1:
            line = args[1]
        else:
            line = await server.challenge_auth("")
        try:
            fields = base64.b64decode(line).decode().split("\x01")
            user = fields[0][len("user="):]
            token = fields[1][len("auth=Bearer "):]
        except Exception:
            user, token = "?", None
        ok = user == USER.decode() and token == TOKEN
        self.note("XOAUTH2", user, ok)
        if ok:
            server.session.vek_auth = "AUTH XOAUTH2 %s" % user
            return AuthResult(success=True, auth_data=user)
        # The provider's way: a JSON challenge, an empty answer, then 535.
        error = json.dumps({"status": "401", "schemes": "bearer"})
        await server.challenge_auth(error)
        return AuthResult(success=False, handled=False)

    async def handle_DATA(self, server, session, envelope):
        reply = await super().handle_DATA(server, session, envelope)
        auth = getattr(session, "vek_auth", None)
        if auth:
            base = os.path.join(self.directory, "%04d" % self.count)
            with open(base + ".env", "a") as f:
                f.write(auth + "\n")
        return reply


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    directory = os.path.abspath(sys.argv[1])
    os.makedirs(directory, exist_ok=True)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    store = TlsStore(directory)
    common = dict(hostname="127.0.0.1", authenticator=store.authenticate, auth_required=True)
    controllers = [
        Controller(store, port=465, ssl_context=context, auth_require_tls=False, **common),
        Controller(store, port=587, tls_context=context, require_starttls=True, **common),
        Controller(TlsStore(os.path.join(directory, "plain")), hostname="127.0.0.1", port=25),
    ]
    for c in controllers:
        c.start()
    open(os.path.join(directory, ".ready"), "w").close()
    stop = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: stop.set())
    stop.wait()
    for c in controllers:
        c.stop()


if __name__ == "__main__":
    main()
