"""Chinese text through 7-bit channels: the seven-bit format of qorvin and
mirtal (GB in HZ sections ``~{..~}``, Big5 in plane sections ``~1``/``~2``)
and the GB2312/Big5 converters of libqorvin-mirtal.

- :func:`encode` and :func:`decode` convert whole buffers as the programs
  ``qorvin MODE`` and ``mirtal -b``/``-g``/``-u`` do, byte for byte;
  :class:`Encoder` and :class:`Decoder` do it piece by piece.
- :func:`gb_to_big5`, :func:`big5_to_gb`, :func:`to_traditional` and
  :func:`to_simplified` convert between the two codes alone.
- Importing the package registers the codecs ``qorvin-7bit`` (the seven-bit
  format to and from str, encoding as ``qorvin -uo``) and ``qorvin-hz`` (HZ
  sections alone when encoding, as ``qorvin -uh``: HZ-GB-2312 text), for
  ``bytes.decode``, ``str.encode``, ``open`` and ``codecs.iterdecode``.

Errors: with ``errors="strict"`` (the default) anything that the programs
count as lost (their exit status 3: bytes written as themselves, pairs that
name no character, characters that became the box or U+FFFD, lines ended
inside a section) raises :class:`UnicodeDecodeError` for bytes input or
:class:`UnicodeEncodeError` for str input, at the first loss; with
``errors="replace"`` the output is the programs' own (the box, U+FFFD, the
bytes as themselves) and the counts tell what was lost.
"""
import codecs

from ._native import Decoder, Encoder, __version__, big5_to_gb, gb_to_big5, to_simplified, \
    to_traditional

__all__ = ["encode", "decode", "Encoder", "Decoder", "gb_to_big5", "big5_to_gb",
           "to_traditional", "to_simplified", "CODEC", "HZ_CODEC", "__version__"]

CODEC = "qorvin-7bit"
HZ_CODEC = "qorvin-hz"


def encode(data, mode="-b7", *, wrap=None, phrases=False, errors="strict"):
    """Returns data (bytes-like; a str too in the UTF-8 modes) encoded in the
    seven-bit format as ``qorvin MODE`` writes it.

    mode is one of ``-b7 -bh -bo -gh -g7 -go -uh -u7 -uo`` (the dash may be
    left out); wrap a line width of 16 or more (True for 76, None for none),
    as ``--wrap=N``; phrases converts by phrase, as ``--phrases``, in the
    modes that convert (ValueError in the others), "tw" with Taiwan's
    vocabulary as ``--phrases=tw`` (-g7 -bh -u7 -uh).  errors is "strict"
    (raise at the first loss) or "replace" (the box, bytes as themselves).
    """
    return Encoder(mode, wrap=wrap, phrases=phrases, errors=errors)._once(data)


def decode(data, to="big5", *, unfold=False, phrases=False, errors="strict"):
    """Returns the seven-bit text data (bytes-like) decoded as ``mirtal``
    writes it: bytes of Big5 (to="big5", ``-b``) or GB2312 (to="gb",
    ``-g``), or a str (to="utf-8", ``-u``).

    unfold joins lines that a fold cut inside a section (``--unfold``);
    phrases converts the other code's sections by phrase (``--phrases``; not
    with to="utf-8"), "tw" with Taiwan's vocabulary (``--phrases=tw``).  errors is "strict" (raise at the first loss) or
    "replace" (the box, U+FFFD, 8-bit bytes as themselves).
    """
    return Decoder(to, unfold=unfold, phrases=phrases, errors=errors)._once(data)


# ---- codecs ---------------------------------------------------------------------

def _renamed(error, name):
    """error (a UnicodeError of the engines) under the codec's name."""
    if isinstance(error, UnicodeEncodeError):
        return UnicodeEncodeError(name, error.object, error.start, error.end, error.reason)
    return UnicodeDecodeError(name, error.object, error.start, error.end, error.reason)


def _codec(name, mode):
    def encode_text(text, errors="strict"):
        try:
            return Encoder(mode, errors=errors)._once(text), len(text)
        except UnicodeError as e:
            raise _renamed(e, name) from None

    def decode_text(data, errors="strict"):
        try:
            return Decoder("utf-8", errors=errors)._once(data), memoryview(data).nbytes
        except UnicodeError as e:
            raise _renamed(e, name) from None

    class IncrementalEncoder(codecs.IncrementalEncoder):
        def __init__(self, errors="strict"):
            super().__init__(errors)
            self._stream = Encoder(mode, errors=errors)

        def encode(self, input, final=False):
            try:
                out = self._stream.feed(input) if input else b""
                return out + self._stream.finish() if final else out
            except UnicodeError as e:
                raise _renamed(e, name) from None

        def reset(self):
            self._stream.reset()

    class IncrementalDecoder(codecs.IncrementalDecoder):
        def __init__(self, errors="strict"):
            super().__init__(errors)
            self._stream = Decoder("utf-8", errors=errors)

        def decode(self, input, final=False):
            try:
                out = self._stream.feed(input)
                return out + self._stream.finish() if final else out
            except UnicodeError as e:
                raise _renamed(e, name) from None

        def reset(self):
            self._stream.reset()

        # The scanner's whole state, so that TextIOWrapper's tell() and seek()
        # find their places.
        def getstate(self):
            return self._stream.getstate()

        def setstate(self, state):
            self._stream.setstate(*state)

    class StreamWriter(codecs.StreamWriter):
        def __init__(self, stream, errors="strict"):
            super().__init__(stream, errors)
            self._coder = IncrementalEncoder(errors)

        def encode(self, input, errors="strict"):
            return self._coder.encode(input), len(input)

        def reset(self):
            # Ends the stream on the output: a section left open is closed.
            self.stream.write(self._coder.encode("", final=True))

    class StreamReader(codecs.StreamReader):
        def __init__(self, stream, errors="strict"):
            super().__init__(stream, errors)
            self._coder = IncrementalDecoder(errors)

        def decode(self, input, errors="strict"):
            return self._coder.decode(input), len(input)

        def reset(self):
            super().reset()
            self._coder.reset()

    return codecs.CodecInfo(encode_text, decode_text, name=name,
                            incrementalencoder=IncrementalEncoder,
                            incrementaldecoder=IncrementalDecoder,
                            streamreader=StreamReader, streamwriter=StreamWriter)


_CODECS = {}
for _name, _mode, _aliases in [(CODEC, "-uo", ["qorvin_7bit", "qorvin"]),
                               (HZ_CODEC, "-uh", ["qorvin_hz"])]:
    _info = _codec(_name, _mode)
    for _alias in _aliases:
        _CODECS[_alias] = _info


def _search(name):
    # codecs.lookup passes the name lowercased, "-" and " " as "_".
    return _CODECS.get(name.replace("-", "_"))


codecs.register(_search)
