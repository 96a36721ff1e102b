#!/usr/bin/python3
"""An SMTP server for the tests, on aiosmtpd (Debian package python3-aiosmtpd).

Serves 127.0.0.1:<port> until it is ended. Every delivered message is kept in <records>: N.eml holds
the bytes as received and N.json the envelope and the session (sender, recipients, peer address,
whether TLS was on, the login used). Every EHLO/HELO adds a line to <records>/sessions.log, so a test
can see that no conversation took place.

Options:
  --port N            port on 127.0.0.1
  --records DIR       where deliveries are kept (created)
  --tls MODE          none | starttls | starttls-required | implicit
  --cert F --key F    certificate and key for the TLS modes
  --auth USER:PASS    offer AUTH and accept only this login (required before MAIL)
  --auth-mechanisms   comma-separated mechanisms to offer (default: PLAIN,LOGIN)
  --refuse-messages N answer the first N messages (at the end of DATA) with a 550 refusal; they are
                      not kept
"""

import argparse
import asyncio
import json
import os
import signal
import ssl
import threading
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

ALL_MECHANISMS = ["PLAIN", "LOGIN"]


class Recorder:
    def __init__(self, folder, refuse_messages=0):
        self.folder = folder
        self.lock = threading.Lock()
        self.count = 0
        self.refusals_left = refuse_messages

    def _note_session(self, hostname):
        with self.lock, open(os.path.join(self.folder, "sessions.log"), "a") as log:
            log.write(hostname + "\n")

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        self._note_session(hostname)
        session.host_name = hostname
        return responses

    async def handle_HELO(self, server, session, envelope, hostname):
        self._note_session(hostname)
        session.host_name = hostname
        return "250 {}".format(server.hostname)

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            if self.refusals_left > 0:
                self.refusals_left -= 1
                return "550 5.7.1 Message refused by the test server"
            self.count += 1
            number = self.count
        base = os.path.join(self.folder, str(number))
        login = None
        if session.authenticated and isinstance(getattr(session, "auth_data", None), LoginPassword):
            login = session.auth_data.login.decode("utf-8", "replace")
        # Implicit TLS and STARTTLS both leave an SSL object on the transport.
        tls = server.transport.get_extra_info("ssl_object")
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "peer": session.peer[0] if session.peer else "",
            "tls": tls.version() if tls is not None else None,
            "login": login,
        }
        with open(base + ".eml", "wb") as eml:
            eml.write(envelope.original_content or envelope.content)
        # The record appears whole or not at all.
        with open(base + ".json.tmp", "w") as meta:
            json.dump(record, meta)
        os.replace(base + ".json.tmp", base + ".json")
        return "250 OK"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--records", required=True)
    parser.add_argument("--tls", default="none", choices=["none", "starttls", "starttls-required", "implicit"])
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--auth")
    parser.add_argument("--auth-mechanisms", default="PLAIN,LOGIN")
    parser.add_argument("--refuse-messages", type=int, default=0)
    args = parser.parse_args()
    os.makedirs(args.records, exist_ok=True)

    context = None
    if args.tls != "none":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    smtp_options = {"auth_require_tls": False}
    if args.tls in ("starttls", "starttls-required"):
        smtp_options["tls_context"] = context
        smtp_options["require_starttls"] = args.tls == "starttls-required"
    if args.auth:
        user, _, password = args.auth.partition(":")

        def authenticator(server, session, envelope, mechanism, auth_data):
            ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user
                  and auth_data.password.decode() == password)
            # Not handled: the server answers 535 itself.
            return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)

        offered = [m.strip().upper() for m in args.auth_mechanisms.split(",") if m.strip()]
        smtp_options["authenticator"] = authenticator
        smtp_options["auth_required"] = True
        smtp_options["auth_exclude_mechanism"] = [m for m in ALL_MECHANISMS if m not in offered]

    controller = Controller(
        Recorder(args.records, args.refuse_messages),
        hostname="127.0.0.1",
        port=args.port,
        ssl_context=context if args.tls == "implicit" else None,
        server_hostname="localhost",
        **smtp_options,
    )
    warnings.simplefilter("ignore")  # plain-text AUTH is what some tests offer on purpose
    controller.start()
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    print("ready", flush=True)
    stop.wait()
    controller.stop()


if __name__ == "__main__":
    main()
