#!/usr/bin/python3
"""email_check.py EML CHECK...

Reads a stored message with python's email package (policy default) and
checks it; prints one line per mismatch and exits 1 when there was any.
Every message must have a Message-ID and a Date with a four-digit year and
a numeric zone, and no line over 998 octets.  CHECKs:
    subject=TEXT         the decoded Subject
    from-name=TEXT       the From display name
    to-name=TEXT         the first To display name
    body=FILE            the text part's content (get_content) equals FILE's
                         text (UTF-8)
    body-has=TEXT        the text part holds TEXT
    body-lacks=TEXT      the text part does not hold TEXT
    attach=NAME:TYPE:FILE  an attachment of that file name and type whose
                         bytes equal FILE's
    attachments=N        the number of attachments
    header=NAME:TEXT     the decoded header NAME equals TEXT
    raw-header=NAME:TEXT the header NAME with only its encoded words decoded
                         (comments kept) equals TEXT
    no-mime              the message has no MIME-Version header
"""
import email, email.header, email.policy, re, sys

path = sys.argv[1]
raw = open(path, "rb").read()
# As stored from SMTP the lines end in CR LF; as a mail folder holds it, in LF.
msg = email.message_from_bytes(raw.replace(b"\r\n", b"\n"), policy=email.policy.default)
bad = []


def want(name, expected, got):
    if expected != got:
        bad.append("%s: want %r, got %r" % (name, expected, got))


for line in raw.split(b"\n"):
    if len(line.rstrip(b"\r")) > 998:
        bad.append("a line of %d octets" % len(line))
        break
if not re.match(r"^<[^<>@\s]+@[^<>@\s]+>$", str(msg.get("Message-ID", ""))):
    bad.append("Message-ID: %r" % msg.get("Message-ID"))
if not re.match(r"^\w{3}, \d{1,2} \w{3} \d{4} \d\d:\d\d:\d\d [+-]\d{4}", str(msg.get("Date", ""))):
    bad.append("Date: %r" % msg.get("Date"))
body = msg.get_body(preferencelist=("plain",))
text = body.get_content() if body is not None else None
attachments = list(msg.iter_attachments())

for check in sys.argv[2:]:
    key, _, value = check.partition("=")
    if key == "subject":
        want("subject", value, str(msg["subject"]))
    elif key == "from-name":
        want("from name", value, msg["from"].addresses[0].display_name)
    elif key == "to-name":
        want("to name", value, msg["to"].addresses[0].display_name)
    elif key == "body":
        want("body", open(value, encoding="utf-8").read(), text)
    elif key == "body-has":
        if text is None or value not in text:
            bad.append("body lacks %r: %r" % (value, text))
    elif key == "body-lacks":
        if text is not None and value in text:
            bad.append("body holds %r" % value)
    elif key == "attachments":
        want("attachments", int(value), len(attachments))
    elif key == "attach":
        name, ctype, data = value.split(":", 2)
        found = [a for a in attachments if a.get_filename() == name]
        if not found:
            bad.append("no attachment %r among %r" % (name, [a.get_filename() for a in attachments]))
            continue
        want("type of " + name, ctype, found[0].get_content_type())
        want("bytes of " + name, open(data, "rb").read(), found[0].get_payload(decode=True))
    elif key == "header":
        name, _, expected = value.partition(":")
        want(name, expected, str(msg.get(name)))
    elif key == "raw-header":
        name, _, expected = value.partition(":")
        plain = email.message_from_bytes(raw).get(name)  # compat32: the text as written
        got = str(email.header.make_header(email.header.decode_header(plain)))
        want(name, expected, " ".join(got.split()))
    elif key == "no-mime":
        if "MIME-Version" in msg:
            bad.append("MIME-Version present")
    else:
        sys.exit("unknown check " + check)

for b in bad:
    print(path + ": " + b)
sys.exit(1 if bad else 0)
