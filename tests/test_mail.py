"""The README's mail example: HZ-only output labelled HZ-GB-2312 and sent as
7-bit text, built and read back with Python's email package, as a mail
reader would read it; plane sections labelled us-ascii, read by mirtal."""
import email
import email.policy
import unittest
from email.message import Message

from qmtools import MIRTAL, QORVIN, run

TEXT = ("中文邮件：这是一封用 HZ 写的信。~ 波浪号 a~b\n" * 40 + "第二段" * 700 + "\n")


def message(body, charset, policy=email.policy.default):
    """The message as a mailbox stores it (line feeds; email.policy.SMTP
    gives the CR LF of the wire)."""
    msg = Message(policy=policy)
    msg["Subject"] = "letter"
    msg["To"] = "friend@example.org"
    msg["MIME-Version"] = "1.0"
    msg["Content-Type"] = f"text/plain; charset={charset}"
    msg["Content-Transfer-Encoding"] = "7bit"
    msg.set_payload(body)
    return msg.as_bytes()


class Mail(unittest.TestCase):
    def test_hz_only_output_is_read_as_hz_gb_2312(self):
        for mode, data in (("-gh", TEXT.encode("gb2312")), ("-uh", TEXT.encode()),
                           ("-bh", TEXT.encode("gb2312").decode("gb2312").encode("big5",
                                                                                 errors="ignore"))):
            with self.subTest(mode=mode):
                r = run(QORVIN, [mode, "--wrap"], data)
                self.assertEqual(r.returncode, 0, r.stderr)
                wire = message(r.stdout.decode("ascii"), "HZ-GB-2312", email.policy.SMTP)
                self.assertTrue(all(c < 0x80 for c in wire))
                self.assertTrue(all(len(l) <= 998 for l in wire.split(b"\r\n")))
                # (Python's HZ codec takes "~" LF for a soft line break, not
                # "~" CR LF: a reader decodes the message as stored.)
                raw = message(r.stdout.decode("ascii"), "HZ-GB-2312")
                got = email.message_from_bytes(raw, policy=email.policy.default)
                self.assertEqual(got.get_content_charset(), "hz-gb-2312")
                self.assertEqual(got["Content-Transfer-Encoding"], "7bit")
                body = got.get_content()  # read through the charset's codec
                # What mirtal makes of the body as it travelled.
                seven = got.get_payload(decode=True)
                gb = run(MIRTAL, ["-g"], seven).stdout.decode("gb2312")
                if mode != "-bh":  # -bh converted: compare with its own reading
                    self.assertEqual(body, TEXT)
                    self.assertEqual(gb, TEXT)
                else:
                    self.assertEqual(body, gb)

    def test_plane_sections_travel_as_us_ascii(self):
        big5 = TEXT.encode("gb2312").decode("gb2312").encode("big5", errors="ignore")
        r = run(QORVIN, ["-b7", "--wrap"], big5)
        raw = message(r.stdout.decode("ascii"), "us-ascii")
        got = email.message_from_bytes(raw, policy=email.policy.default)
        body = got.get_content().encode("ascii")
        self.assertEqual(body, r.stdout)
        self.assertEqual(run(MIRTAL, ["-b"], body).stdout, big5)


if __name__ == "__main__":
    unittest.main()
