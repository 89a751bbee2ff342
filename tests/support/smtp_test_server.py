#!/usr/bin/python3
"""A loopback SMTP server for the mail tests (Debian's python3-aiosmtpd).

Listens on 127.0.0.1 on a free port and prints "READY <port>" on its standard
output once it accepts connections. Every mail it accepts is stored in the
store folder as mail-NNNN.json (envelope, connection, whether it came over TLS
and authenticated, and the message as Python's mail parser reads it: headers
decoded, body text, attachments with their bytes in hex). events.log gets one
line per connection ("connect N"), per STARTTLS ("starttls N") and per AUTH
command ("auth N tls=yes|no"), written before the server answers.

Modes: starttls (offers STARTTLS, AUTH only after it), implicit (TLS from the
first byte), plain (no TLS at all, and it offers AUTH anyway: a client that
sends a password here has sent it in clear). --optional-tls: in starttls mode,
mail is also taken without STARTTLS. --size-limit: the largest message taken
(announced with SIZE; aiosmtpd's default is 32 MiB). --stall-at N: the N-th
mail's end of data (counted from 1) is never answered, as a server that hangs;
"STALLED N" is printed on the standard output once its data has come in.
--drop-at N: the connection is cut, without a reply, at the N-th mail's end of
data.
"""
import argparse
import asyncio
import email
import email.policy
import itertools
import json
import logging
import os
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--store", required=True)
    p.add_argument("--mode", choices=["starttls", "implicit", "plain"], default="starttls")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--user")
    p.add_argument("--password")
    p.add_argument("--refuse", action="append", default=[], help="recipient answered with 550")
    p.add_argument("--optional-tls", action="store_true")
    p.add_argument("--size-limit", type=int, default=33554432)
    p.add_argument("--stall-at", type=int, default=0, help="the mail whose data is never answered")
    p.add_argument("--drop-at", type=int, default=0, help="the mail at whose data the connection is cut")
    a = p.parse_args()
    # Refused handshakes are what some tests are after: not worth a traceback.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    warnings.simplefilter("ignore")

    events = open(os.path.join(a.store, "events.log"), "a", buffering=1)
    connections = itertools.count(1)
    mails = itertools.count(1)
    data_ends = itertools.count(1)

    def store(name, obj):
        tmp = os.path.join(a.store, name + ".tmp")
        with open(tmp, "w") as f:
            json.dump(obj, f)
        os.rename(tmp, os.path.join(a.store, name))

    class Handler:
        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            if address in a.refuse:
                return "550 5.1.1 <%s>: Recipient address rejected" % address
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            n = next(data_ends)
            if n == a.stall_at:
                print("STALLED %d" % n, flush=True)
                await asyncio.Event().wait()
            if n == a.drop_at:
                server.transport.abort()
                await asyncio.Event().wait()
            raw = envelope.original_content
            msg = email.message_from_bytes(raw, policy=email.policy.default)
            attachments = []
            for part in msg.iter_attachments():
                attachments.append({
                    "name": part.get_filename(),
                    "content_type": part.get_content_type(),
                    "data_hex": part.get_payload(decode=True).hex(),
                })
            body = msg.get_body(preferencelist=("plain",))
            store("mail-%04d.json" % next(mails), {
                "mail_from": envelope.mail_from,
                "rcpt_tos": envelope.rcpt_tos,
                "connection": server.connection_no,
                "tls": server.is_tls(),
                "auth_user": server.auth_user,
                "subject": str(msg.get("Subject", "")),
                "from": str(msg.get("From", "")),
                "to": str(msg.get("To", "")),
                "content_type": msg.get_content_type(),
                "body": body.get_content().replace("\r\n", "\n") if body is not None else None,
                "attachments": attachments,
                "defects": [str(d) for part in msg.walk() for d in part.defects],
                "raw": raw.decode("latin-1"),
            })
            return "250 Message accepted for delivery"

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login.decode() == a.user
              and auth_data.password.decode() == a.password)
        if ok:
            server.auth_user = a.user
        # Not handled: the server itself answers 535 to a failed sign-in.
        return AuthResult(success=ok, handled=False)

    class Server(SMTP):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, **kwargs)
            self.connection_no = next(connections)
            self.auth_user = None
            events.write("connect %d\n" % self.connection_no)

        def is_tls(self):
            return a.mode == "implicit" or self._tls_protocol is not None

        async def smtp_STARTTLS(self, arg):
            events.write("starttls %d\n" % self.connection_no)
            return await super().smtp_STARTTLS(arg)

        async def smtp_AUTH(self, arg):
            events.write("auth %d tls=%s\n" % (self.connection_no, "yes" if self.is_tls() else "no"))
            return await super().smtp_AUTH(arg)

    context = None
    if a.mode != "plain":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(a.cert, a.key)

    def factory():
        return Server(
            Handler(),
            hostname="localhost",
            tls_context=context if a.mode == "starttls" else None,
            require_starttls=a.mode == "starttls" and not a.optional_tls,
            auth_require_tls=a.mode == "starttls",
            data_size_limit=a.size_limit,
            authenticator=authenticator if a.user else None,
            auth_required=bool(a.user),
        )

    async def serve():
        server = await asyncio.get_running_loop().create_server(
            factory, host="127.0.0.1", port=0, ssl=context if a.mode == "implicit" else None)
        print("READY %d" % server.sockets[0].getsockname()[1], flush=True)
        await server.serve_forever()

    asyncio.run(serve())


if __name__ == "__main__":
    sys.exit(main())
