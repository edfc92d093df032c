# An aiosmtpd handler that records what it is sent, for the SMTP tests.
# SMTP_RECORD_DIR names the directory: events.log gets one line per command
# ("HELO x", "MAIL x", "RCPT x", "RSET", "DATA n", "QUIT") and every message
# goes to NNN.from, NNN.to (one recipient a line) and NNN.data (the DATA as
# received, dots undone); NNN.done is written last.
# Recipients holding "reject" are refused with 550.
import os

DIR = os.environ.get("SMTP_RECORD_DIR", ".")


def _event(text):
    with open(os.path.join(DIR, "events.log"), "a", encoding="latin-1") as f:
        f.write(text + "\n")


class Recorder:
    def __init__(self):
        self.count = 0

    async def handle_HELO(self, server, session, envelope, hostname):
        _event("HELO " + hostname)
        session.host_name = hostname
        return "250 {}".format(server.hostname)

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        _event("MAIL " + address)
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        _event("RCPT " + address)
        if "reject" in address:
            return "550 not relaying to that address"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_RSET(self, server, session, envelope):
        _event("RSET")
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        data = envelope.content
        if isinstance(data, str):
            data = data.encode("latin-1")
        _event("DATA %d" % len(data))
        name = os.path.join(DIR, "%03d" % self.count)
        self.count += 1
        with open(name + ".from", "w", encoding="latin-1") as f:
            f.write(envelope.mail_from)
        with open(name + ".to", "w", encoding="latin-1") as f:
            f.write("".join(a + "\n" for a in envelope.rcpt_tos))
        with open(name + ".data", "wb") as f:
            f.write(data)
        with open(name + ".done", "w") as f:
            f.write("")
        return "250 Message accepted"

    async def handle_QUIT(self, server, session, envelope):
        _event("QUIT")
        return "221 Bye"
