// The conversion library over arbitrary bytes.
//
// - Big2GB and GB2Big give the same bytes in place and out of place, write
//   no more than inlen bytes, and return the count they store; with inlen 0
//   or below they write nothing.
// - Big2GBPhrases and GB2BigPhrases (mode bit 1) likewise, and: they give
//   what the phrase state (qm_phrases.h) gives fed a pair at a time, flushed
//   before every byte that is no part of a pair, which comes out as itself;
//   the text cut after any byte below 0x40, which is no second byte of
//   either code and so ends any phrase, converts piece by piece to the same
//   bytes.  With the phrase bit (byte 1, bit 4) and the valid bit the text is
//   phrase-rich.
// - With the Taiwan bit too (byte 1, bit 7), Big2GBPhrasesWith and
//   GB2BigPhrasesWith with QM_PHRASES_TW, whose answers change length, out
//   of place: no more than QM_PHRASE_TW_GROWTH * inlen bytes, nothing for
//   inlen 0 or below, the state's bytes (with its Taiwan tables) and the
//   same bytes piece by piece; with QM_PHRASES they are the plain ones.
// - g2b and b2g on any pair return 0 or 1, leave the target box after 0, and
//   leave a character of the target code: the encoder's 7-bit output rests
//   on that.
#include "../include/internal/qm_bytes.h"
#include "../include/internal/qm_phrases.h"
#include "fuzz_common.h"

using namespace qmfuzz;

namespace {

using Buffer = int (*)(const unsigned char *, unsigned char *, int, int *);

// One call out of place in exact buffers; the bytes written.
Bytes apart(Buffer conv, const Bytes &text) {
    Exact in(text);
    Guarded out(text.size());
    int outlen = -1;
    const int r = conv(in.data(), out.data(), in.size(), &outlen);
    QM_CHECK(r == outlen && r == in.size());
    QM_CHECK(in.bytes() == text); // the input of the out-of-place call is only read
    return take(out, r);
}

void buffer_converter(Buffer conv, const Bytes &text, bool negative) {
    Exact in(text);
    Guarded out(text.size());
    int outlen = -12345;
    int len = negative ? -in.size() : in.size();
    int r = conv(in.data(), out.data(), len, &outlen);
    QM_CHECK(r == outlen);
    if (negative || text.empty()) {
        QM_CHECK(r == len);
        QM_CHECK(take(out, 0).empty());
        for (size_t i = 0; i < text.size(); ++i) // nothing was written
            QM_CHECK(out.data()[i] == Guarded::fill);
        return;
    }
    QM_CHECK(r == len);
    const Bytes once = take(out, r);
    QM_CHECK(in.bytes() == text);

    Exact same(text);
    int outlen2 = -1;
    QM_CHECK(conv(same.data(), same.data(), len, &outlen2) == r && outlen2 == r);
    QM_CHECK(same.bytes() == once);
}

// The phrase state fed as the programs feed it: a pair of the source code
// at a time, every other byte as itself after a flush.
Bytes by_state(const Bytes &text, bool to_big5, bool tw = false) {
    qm::PhraseState s =
        qm::phrase_state(to_big5 ? qm::PhraseDir::gb_to_big5 : qm::PhraseDir::big5_to_gb, tw);
    Bytes out;
    unsigned char buf[qm::phrase_out_max];
    auto emit = [&](unsigned char *end) { out.insert(out.end(), buf, end); };
    for (size_t i = 0; i < text.size();) {
        const unsigned h = text[i], l = i + 1 < text.size() ? text[i + 1] : 0;
        const bool pair = i + 1 < text.size() && (to_big5 ? qm::gb_lead(h) && qm::gb_second(l)
                                                          : qm::big5_lead(h) && qm::big5_second(l));
        if (pair) {
            emit(qm::phrase_push_code(s, h, l, buf));
            i += 2;
        } else {
            emit(qm::phrase_flush(s, buf));
            out.push_back(static_cast<unsigned char>(h));
            ++i;
        }
    }
    emit(qm::phrase_flush(s, buf));
    QM_CHECK(qm::phrase_empty(s));
    return out;
}

void phrase_converter(Buffer conv, const Bytes &text, bool to_big5) {
    const Bytes whole = apart(conv, text);
    QM_CHECK(whole == by_state(text, to_big5));
    Bytes pieces;
    for (size_t i = 0, from = 0; i < text.size(); ++i)
        if (text[i] < 0x40 || i + 1 == text.size()) {
            append(pieces,
                   apart(conv, Bytes(text.begin() + long(from), text.begin() + long(i + 1))));
            from = i + 1;
        }
    QM_CHECK(pieces == whole);
}

using BufferWith = int (*)(const unsigned char *, unsigned char *, int, int *, int);

// One call of a converter with the Taiwan vocabulary, out of place in exact
// buffers (its bound: QM_PHRASE_TW_GROWTH bytes for each byte in).
Bytes apart_tw(BufferWith conv, const Bytes &text, int len) {
    Exact in(text);
    const size_t room = len > 0 ? QM_PHRASE_TW_GROWTH * size_t(len) : 0;
    Guarded out(room);
    int outlen = -1;
    const int r = conv(in.data(), out.data(), len, &outlen, QM_PHRASES_TW);
    QM_CHECK(r == outlen && r >= 0 && size_t(r) <= room);
    return take(out, r);
}

void tw_converter(BufferWith conv, Buffer plain, const Bytes &text, bool to_big5, bool negative) {
    const Bytes whole = apart_tw(conv, text, int(text.size()));
    QM_CHECK(whole == by_state(text, to_big5, true));
    Bytes pieces;
    for (size_t i = 0, from = 0; i < text.size(); ++i)
        if (text[i] < 0x40 || i + 1 == text.size()) {
            const Bytes piece(text.begin() + long(from), text.begin() + long(i + 1));
            append(pieces, apart_tw(conv, piece, int(piece.size())));
            from = i + 1;
        }
    QM_CHECK(pieces == whole);
    if (negative)
        QM_CHECK(apart_tw(conv, text, -int(text.size() % 7)).empty());
    // Any other option value: the plain answers, in place.
    Exact a(text), b(text);
    int na = -1, nb = -1;
    conv(a.data(), a.data(), a.size(), &na, QM_PHRASES);
    plain(b.data(), b.data(), b.size(), &nb);
    QM_CHECK(na == nb && a.bytes() == b.bytes());
}

void char_converter(int (*conv)(unsigned char *), const unsigned char *pair, unsigned box_lo,
                    bool (*target_char)(unsigned, unsigned)) {
    Exact s(Bytes(pair, pair + 2));
    int r = conv(s.data());
    QM_CHECK(r == 0 || r == 1);
    QM_CHECK(r == 1 || (s.data()[0] == 0xA1 && s.data()[1] == box_lo));
    QM_CHECK(target_char(s.data()[0], s.data()[1]));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in = parse(data, size);
    const int src = in.mode & 1 ? CODE_GB : CODE_BIG5;
    const bool tw = in.phrases == QM_PHRASES_TW;
    const Bytes text = in.phrases && in.valid ? phrase_text(in.payload, src, tw)
                       : in.valid             ? valid_text(in.payload, src)
                                              : in.payload;
    const bool negative = in.mode & 4;

    if ((in.mode & 2) && tw) {
        tw_converter(src == CODE_BIG5 ? Big2GBPhrasesWith : GB2BigPhrasesWith,
                     src == CODE_BIG5 ? Big2GBPhrases : GB2BigPhrases, text, src == CODE_GB,
                     negative);
        return 0;
    }
    if (in.mode & 2) {
        const Buffer conv = src == CODE_BIG5 ? Big2GBPhrases : GB2BigPhrases;
        buffer_converter(conv, text, negative);
        phrase_converter(conv, text, src == CODE_GB);
        return 0;
    }
    buffer_converter(src == CODE_BIG5 ? Big2GB : GB2Big, text, negative);
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        char_converter(g2b, &text[i], 0xBC, qmref::big5_char);
        char_converter(b2g, &text[i], 0xF5, qmref::gb2312_char);
    }
    return 0;
}
