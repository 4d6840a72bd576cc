#!/usr/bin/env python3
"""Compares partshow's reading of MIME messages with python's email package.

For each message: the leaf parts in file order (count, content type) and the
decoded bytes of each must be the same.  python's reading is the reference
except where it is known to be wrong; those files are listed in KNOWN with
the reason, and for them only "no crash, some parts" is checked.

usage: mime-compare.py PARTSHOW FILE...      exit 0 when all agree
"""
import email
import email.policy
import os
import subprocess
import sys
import tempfile

# Files where python's reading is not the one we want, and why.
KNOWN = {
    # python compat32 keeps the line break of a folded header in the value,
    # so a boundary folded inside its quotes never matches; we unfold.
    "dovecot-thirdparty_012.eml": "folded quoted boundary: python finds none",
    "mimetools_multi-clen.msg": "folded quoted boundary: python finds none",
    "mimetools_multi-digest.msg": "folded quoted boundary: python finds none",
    # A boundary line followed by a blank and other text still counts
    # (as RFC 2046 readers do in practice); python ignores such lines.
    "mime4j_ending-boundaries.msg": "boundary lines with trailing text",
    # The same boundary at two levels: we give each line to the innermost
    # open multipart, which reads these as their senders meant; python ends
    # the inner multipart at once.
    "dovecot-malformed_013.eml": "one boundary at every level",
    "python-email_msg_15.eml": "one boundary at two levels",
    # A boundary with trailing blanks is matched exactly; python strips them
    # and takes a line with one blank fewer (text) as a boundary.
    "mime4j_weird-boundary.msg": "boundary ending in blanks",
    "mime4j_very-very-long-boundary.msg": "boundary ending in blanks",
    # message/rfc822 in base64 is decoded and shown as the part it is;
    # python parses the base64 text as if it were headers.
    "mime4j_base64encoded-rfc822message-nested.msg": "encoded message/rfc822",
    # message/delivery-status and message/external-body are shown as text
    # parts; python splits them into header blocks without bodies.
    "mimekit_bounce.eml": "message/delivery-status",
    "python-email_msg_43.eml": "message/delivery-status",
    "python-email_msg_36.eml": "message/external-body",
    "rfc-examples_001.eml": "message/external-body",
    # A multipart without its first boundary shown whole: python keeps in
    # its body the line end that belongs to the enclosing boundary line.
    "mime4j_missing-inner-boundary.msg": "line end before the outer boundary",
    "mimekit_empty-multipart.eml": "line end before the outer boundary",
    "mime4j_missing-inner-start-boundary.msg": "line end before the outer boundary",
    "mime4j_multipartnopart.msg": "line end before the closing boundary",
    # "--b" then "--b--" at once: one empty part; python reads the
    # epilogue as the part.
    "mime4j_multipartemptypart.msg": "python takes the epilogue as the part",
}


def python_leaves(data):
    msg = email.message_from_bytes(data)
    out = []
    for part in msg.walk():
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True)
        if payload is None:
            payload = b""
        out.append((" ".join(part.get_content_type().split()), payload))
    return out


def ours(partshow, path):
    with tempfile.TemporaryDirectory() as d:
        r = subprocess.run([partshow, "-x", d, path], capture_output=True, timeout=60)
        if r.returncode != 0:
            return None, r.stderr.decode(errors="replace")
        parts = []
        for line in r.stdout.decode(errors="replace").splitlines():
            n, rest = line.split(" ", 1)
            ctype = rest.rsplit(" ", 1)[0]
            with open(os.path.join(d, n), "rb") as f:
                parts.append((" ".join(ctype.split()), f.read()))
        return parts, ""


def main():
    partshow, files = sys.argv[1], sys.argv[2:]
    bad = 0
    for path in files:
        name = os.path.basename(path)
        with open(path, "rb") as f:
            data = f.read()
        got, err = ours(partshow, path)
        if got is None:
            print(f"FAIL {name}: partshow failed: {err.strip()}")
            bad += 1
            continue
        if name in KNOWN:
            print(f"known {name}: {len(got)} parts ({KNOWN[name]})")
            continue
        want = python_leaves(data)
        problems = []
        if len(got) != len(want):
            problems.append(f"{len(got)} parts, python {len(want)}: "
                            f"{[t for t, _ in got]} vs {[t for t, _ in want]}")
        for i, ((gt, gb), (wt, wb)) in enumerate(zip(got, want), 1):
            if gt != wt:
                problems.append(f"part {i} type {gt!r}, python {wt!r}")
            if gb != wb:
                problems.append(f"part {i} bytes differ ({len(gb)} vs {len(wb)}): "
                                f"{gb[:60]!r} vs {wb[:60]!r}")
        if problems:
            bad += 1
            print(f"FAIL {name}: " + "; ".join(problems))
        else:
            print(f"ok {name}: {len(got)} parts")
    print(f"{len(files) - bad} agree, {bad} differ")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
