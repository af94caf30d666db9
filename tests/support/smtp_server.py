#!/usr/bin/python3
"""SMTP server for tests: implicit TLS, authentication required, on 127.0.0.1.

Usage: smtp_server.py CERT KEY USER PASSWORD OUTDIR
Prints "ready PORT" once it accepts connections; every mail it receives is
written to OUTDIR as a JSON file (envelope sender, recipients, raw data).
Stops on SIGTERM.
"""
import json
import logging
import os
import signal
import socket
import ssl
import sys
import threading
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

cert, key, user, password, outdir = sys.argv[1:6]
# The test server logs in over implicit TLS; aiosmtpd's advice about STARTTLS does not apply.
warnings.filterwarnings("ignore")
logging.disable(logging.WARNING)


class Handler:
    # Addresses at refused.test do not exist here: a failure after a good login.
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.endswith("@refused.test"):
            return "550 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        n = len(os.listdir(outdir))
        tmp = os.path.join(outdir, f".mail{n:04d}.json")
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump({"mail_from": envelope.mail_from,
                       "rcpt_tos": envelope.rcpt_tos,
                       "data": envelope.original_content.decode("utf-8", "replace")}, f)
        os.rename(tmp, os.path.join(outdir, f"mail{n:04d}.json"))
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword)
          and auth_data.login.decode() == user
          and auth_data.password.decode() == password)
    return AuthResult(success=ok, handled=False)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)
port = free_port()
controller = Controller(Handler(), hostname="127.0.0.1", port=port, ssl_context=context,
                        authenticator=authenticator, auth_required=True,
                        auth_require_tls=False, server_hostname="localhost")
controller.start()
print(f"ready {port}", flush=True)
stop = threading.Event()
signal.signal(signal.SIGTERM, lambda *_: stop.set())
stop.wait()
controller.stop()
