#!/usr/bin/python3
"""Reads a mail as a receiving program would, with Python's email package, and prints it as JSON:
headers decoded (RFC 2047 words), the sender's and recipients' names and addresses, and every
leaf part with its type, character set, file name, decoded text (text parts) and base64 of the
decoded bytes (all parts). Used by the tests to check what the program put on the wire.

Usage: parse_mail.py FILE.eml
"""

import base64
import email
import email.policy
import json
import sys


def addresses(message, name):
    header = message[name]
    if header is None:
        return []
    return [{"name": a.display_name, "address": a.addr_spec} for a in header.addresses]


def main():
    with open(sys.argv[1], "rb") as source:
        raw = source.read()
    message = email.message_from_bytes(raw, policy=email.policy.default)
    parts = []
    for part in message.walk():
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        entry = {
            "content_type": part.get_content_type(),
            "charset": part.get_content_charset(),
            "filename": part.get_filename(),
            "disposition": part.get_content_disposition(),
            "transfer_encoding": part.get("Content-Transfer-Encoding"),
            "data_base64": base64.b64encode(payload).decode("ascii"),
        }
        if part.get_content_maintype() == "text":
            entry["text"] = part.get_content()
        parts.append(entry)
    result = {
        "headers": {name: str(value) for name, value in message.items()},
        "header_names": [name for name, _ in message.items()],
        "content_type": message.get_content_type(),
        "subject": str(message["subject"] or ""),
        "from": addresses(message, "from"),
        "to": addresses(message, "to"),
        "reply_to": addresses(message, "reply-to"),
        "defects": [str(d) for d in message.defects],
        "parts": parts,
        "lines_over_998": any(len(line) > 998 for line in raw.split(b"\r\n")),
        "bare_line_feeds": raw.replace(b"\r\n", b"").count(b"\n"),
    }
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main()
