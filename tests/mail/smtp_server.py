#!/usr/bin/python3
"""A real SMTP server on a free loopback port for the mail tests.

Prints "PORT <n>" once it listens, then appends one JSON object per line to
the record file for every session event: "open", "mail", "rcpt" (also for
refused recipients), "message" (the raw data and what an independent parser
reads from it) and "close". Runs until terminated.
"""

import argparse
import asyncio
import email
import email.policy
import email.utils
import itertools
import json
import logging
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult

parser = argparse.ArgumentParser()
parser.add_argument("--record", required=True)
parser.add_argument("--reject", help="refuse recipients whose address contains this text")
parser.add_argument("--auth", help="USER:PASSWORD that every session must log in with")
parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"), help="implicit TLS with this certificate")
parser.add_argument("--delay-ms", type=int, default=0, help="time taken to accept each message")
args = parser.parse_args()

logging.basicConfig(level=logging.ERROR)
# Logging in without TLS is what the plain-server tests do on purpose.
warnings.filterwarnings("ignore", message="Requiring AUTH while not requiring TLS")
record_file = open(args.record, "a", encoding="utf-8")
session_ids = itertools.count(1)


def record(**fields):
    record_file.write(json.dumps(fields, ensure_ascii=False) + "\n")
    record_file.flush()


class Handler:
    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        record(event="mail", session=server.session_id, address=address)
        envelope.mail_from = address
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        record(event="rcpt", session=server.session_id, address=address)
        if args.reject and args.reject in address:
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if args.delay_ms:
            await asyncio.sleep(args.delay_ms / 1000)
        raw = envelope.original_content
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        date = email.utils.parsedate_to_datetime(msg["Date"]) if msg["Date"] else None
        record(
            event="message",
            session=server.session_id,
            mail_from=envelope.mail_from,
            rcpt_tos=json.dumps(envelope.rcpt_tos),
            login=session.auth_data or "",
            raw=raw.decode("utf-8", "replace"),
            subject=str(msg["Subject"] or ""),
            to=str(msg["To"] or ""),
            cc=str(msg["Cc"] or ""),
            date=int(date.timestamp()) if date else 0,
            body=msg.get_content(),
        )
        return "250 Message accepted"


def authenticator(server, session, envelope, mechanism, auth_data):
    user, _, password = args.auth.partition(":")
    login = auth_data.login.decode()
    if login == user and auth_data.password.decode() == password:
        return AuthResult(success=True, auth_data=login)
    return AuthResult(success=False, handled=False)


class RecordingSMTP(SMTP):
    def connection_made(self, transport):
        self.session_id = next(session_ids)
        record(event="open", session=self.session_id)
        super().connection_made(transport)

    def connection_lost(self, exc):
        record(event="close", session=self.session_id)
        super().connection_lost(exc)


def make_session():
    if args.auth:
        return RecordingSMTP(Handler(), authenticator=authenticator, auth_required=True, auth_require_tls=False)
    return RecordingSMTP(Handler())


async def main():
    context = None
    if args.tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(*args.tls)
    server = await asyncio.get_running_loop().create_server(make_session, "127.0.0.1", 0, ssl=context)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


try:
    asyncio.run(main())
except KeyboardInterrupt:
    sys.exit(0)
