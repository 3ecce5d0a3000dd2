#!/usr/bin/env python3
"""Generate conversion/phrase_tabl.cpp, the phrase tables of the phrase-aware
converters (include/internal/qm_phrases.h), from OpenCC's dictionaries and its
two configurations s2tw.json (GB -> Big5) and tw2s.json (Big5 -> GB).

    python3 tools/gen_phrases.py -o conversion/phrase_tabl.cpp

A configuration cuts the text into segments by maximum forward matching over
its segmentation dictionary (a key, or a run of characters where no key
starts), then runs its chain of stages over each segment: a stage matches by
maximum forward matching with its group of dictionaries (the longest key of
the first dictionary that has one at the position, its first candidate;
unmatched characters copied).  Here:
  segmentation  the keys of the segmentation dictionary, each with the answer
                of the whole chain on it as a segment (computed here);
  run stages    what the chain does inside a run: per stage the keys of two
                characters or more of its group's first dictionary, and one
                map of single characters (the first dictionary's, then the
                second's).  Stages of single characters alone are composed
                into the stage before.  A stage whose first dictionary is the
                segmentation dictionary keeps for the runs only the keys that
                hold a character an earlier stage makes: no segmentation key
                matches the text inside a run, so one matches there only
                through such a character.

Layout, per dictionary of keys: an array of uint16, entries sorted by key so
that keys of the same first two characters (a pair) are next to each other;
an entry is [length n | count of differing characters << 8][mask of the
value's characters that differ from the key's, bit i for character i][the
characters of the key after its pair][the differing characters of the value,
in order].  Its index by pair is a perfect hash (hash and displace): with
h = pair * H1 (pair = c0 << 16 | c1, 32-bit arithmetic), bucket h >> (32 -
disp_log2), x = (h ^ disp[bucket] * H2) * H3, the pair's slot is
(x * slot count) >> 32 in 64 bits; a slot is pair | span << 32, span = offset
of the pair's first entry | (longest key - 1) << 20 | entries << 24, and 0
where no pair is.  A map of single characters: sorted pairs [from, to].
Keys beyond the BMP are left out (no GB or Big5 text has them), characters
of values beyond it are U+FFFF; every value is as long as its key.
"""

import argparse
import collections
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_tables as G  # noqa: E402

CMD = "python3 tools/gen_phrases.py -o conversion/phrase_tabl.cpp"
VERSIONS_PREFIX = G.VERSIONS_PREFIX
recorded_versions = G.recorded_versions
MAX_KEY = 16
OUTSIDE = "\uffff"


def load_dict(path):
    """key -> first candidate of an OpenCC dictionary file."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "d.txt")
        subprocess.run(["opencc_dict", "-i", path, "-o", out, "-f", "ocd2", "-t", "text"],
                       check=True, stdout=subprocess.DEVNULL)
        table = {}
        with open(out, encoding="utf-8") as f:
            for line in f:
                key, vals = line.rstrip("\n").split("\t")
                # A key beyond the BMP never matches text of GB or Big5 characters.
                if all(ord(c) < 0x10000 for c in key):
                    table[key] = bmp(vals.split(" ")[0])
    return table


def dict_files(node):
    """The dictionary files of a config's dict node, in group order."""
    if node["type"] == "group":
        return [f for d in node["dicts"] for f in dict_files(d)]
    return [node["file"]]


class Config:
    def __init__(self, opencc_dir, name):
        with open(os.path.join(opencc_dir, name), encoding="utf-8") as f:
            cfg = json.load(f)
        self.name = name
        self.paths = [os.path.join(opencc_dir, name)]
        cache = {}

        def load(file):
            if file not in cache:
                cache[file] = load_dict(os.path.join(opencc_dir, file))
                self.paths.append(os.path.join(opencc_dir, file))
            return cache[file]

        seg = dict_files(cfg["segmentation"]["dict"])
        assert len(seg) == 1, "one segmentation dictionary"
        self.seg_file = seg[0]
        self.seg = load(seg[0])
        self.stages = [[(f, load(f)) for f in dict_files(s["dict"])]
                       for s in cfg["conversion_chain"]]

    def segments(self, text):
        """The segmentation of text: keys of the segmentation dictionary and
        runs of the characters between them."""
        out, run, i = [], "", 0
        longest = max(len(k) for k in self.seg)
        while i < len(text):
            for n in range(min(longest, len(text) - i), 0, -1):
                if text[i:i + n] in self.seg:
                    break
            else:
                run += text[i]
                i += 1
                continue
            if run:
                out.append(run)
                run = ""
            out.append(text[i:i + n])
            i += n
        if run:
            out.append(run)
        return out

    @staticmethod
    def stage(group, seg):
        out, i = "", 0
        while i < len(seg):
            for _, d in group:
                hit = next((n for n in range(len(seg) - i, 0, -1) if seg[i:i + n] in d), 0)
                if hit:
                    out += d[seg[i:i + hit]]
                    i += hit
                    break
            else:
                out += seg[i]
                i += 1
        return out

    def convert_segment(self, seg):
        for group in self.stages:
            seg = self.stage(group, seg)
        return seg


def bmp(s):
    """s with each character beyond the BMP as U+FFFF, which no GB or Big5 code
    reads as: an answer outside either target code."""
    return "".join(c if ord(c) < 0x10000 else OUTSIDE for c in s)


def check_entry(key, value, what):
    assert all(ord(c) < 0x10000 for c in key + value), "%s: %s beyond the BMP" % (what, key)
    assert len(key) == len(value), "%s: %s -> %s of another length" % (what, key, value)
    assert len(key) <= MAX_KEY, "%s: %s longer than %d" % (what, key, MAX_KEY)


H1, H2, H3 = 0x9E3779B1, 0x85EBCA77, 0xC2B2AE3D
M32 = 0xFFFFFFFF


def key_entry(key, value):
    """The uint16 entry of a key and its value of the same length (layout
    above): the places where they differ, and the value's characters there."""
    mask = sum(1 << i for i, (a, b) in enumerate(zip(key, value)) if a != b)
    return [len(key) | bin(mask).count("1") << 8, mask] + [ord(c) for c in key[2:]] + \
        [ord(b) for a, b in zip(key, value) if a != b]


def keys_blob(pairs, what, entry=key_entry, check=check_entry):
    """The uint16 array of (key, value) pairs (layout above; entry writes
    each, check tests each), the spans of its pairs {pair: span}, and the
    longest key."""
    blob, longest, spans = [], 0, {}
    group = None
    for key, value in sorted(pairs, key=lambda kv: [ord(c) for c in kv[0]]):
        check(key, value, what)
        assert len(key) >= 2
        pair = ord(key[0]) << 16 | ord(key[1])
        if pair != group:
            group = pair
            spans[pair] = [len(blob), 0, 0]
        span = spans[pair]
        span[1] = max(span[1], len(key))
        span[2] += 1
        blob += entry(key, value)
        longest = max(longest, len(key))
    # A span: an offset of 20 bits, a longest key of 4 (less one), a count of 8.
    assert len(blob) < 1 << 20 and longest <= 16, what
    assert max(n for _, _, n in spans.values()) < 256, what
    return blob, {p: off | (n - 1) << 20 | c << 24 for p, (off, n, c) in spans.items()}, longest


def pair_index(spans):
    """The perfect hash of spans (layout above): slots, disp, disp_log2."""
    count = len(spans)
    disp_log2 = 1
    while (1 << disp_log2) * 4 < count:
        disp_log2 += 1
    nslots = max(2, count * 9 // 8)
    buckets = collections.defaultdict(list)
    for pair in spans:
        h = pair * H1 & M32
        buckets[h >> (32 - disp_log2)].append(h)
    slots = [0] * nslots
    disp = [0] * (1 << disp_log2)
    for b in sorted(buckets, key=lambda b: (-len(buckets[b]), b)):
        hs = buckets[b]
        for d in range(1 << 16):
            k = d * H2 & M32
            at = [(((h ^ k) * H3 & M32) * nslots) >> 32 for h in hs]
            if len(set(at)) == len(at) and not any(slots[i] for i in at):
                break
        else:
            raise SystemExit("no displacement for a bucket of the pair index")
        disp[b] = d
        for h, i in zip(hs, at):
            pair = h * pow(H1, -1, 1 << 32) & M32
            slots[i] = pair | spans[pair] << 32
    return slots, disp, disp_log2


def emit_keys(b, tag, blob, spans):
    """The arrays of one dictionary of keys; returns their size in bytes and
    the PhraseIndex initializer."""
    emit_array(b, "uint16_t", tag + "_keys", blob)
    slots, disp, disp_log2 = pair_index(spans)
    emit_array(b, "uint64_t", tag + "_slots", slots)
    emit_array(b, "uint16_t", tag + "_disp", disp)
    index = "{%s_slots, %d, %s_disp, %d}" % (tag, len(slots), tag, disp_log2)
    return 2 * len(blob) + 8 * len(slots) + 2 * len(disp), index


def build(cfg):
    """The tables of one configuration: the segmentation keys with their
    answers, and the run stages as (keys dict or None, char map)."""
    seg = {}
    for key in cfg.seg:
        if len(key) >= 2:
            seg[key] = cfg.convert_segment(key)
    # A segmentation key of one character would cut runs; none is expected.
    assert all(len(k) >= 2 for k in cfg.seg), cfg.name
    stages = []
    made = set()  # characters that the stages so far put in place of others
    for group in cfg.stages:
        assert 1 <= len(group) <= 2, cfg.name
        first_file, first = group[0]
        multi = {k: v for k, v in first.items() if len(k) >= 2}
        chars = {}
        for _, d in reversed(group):
            for k, v in d.items():
                if len(k) == 1:
                    chars[k] = v
        for _, d in group[1:]:
            assert all(len(k) == 1 for k in d), "a group's second dictionary has single keys"
        # Inside a run no segmentation key matches the text, so one matches a
        # stage's input there only through a character an earlier stage made.
        if first_file == cfg.seg_file:
            multi = {k: v for k, v in multi.items() if any(c in made for c in k)}
        made |= {b for d in (multi, chars) for k, v in d.items() for a, b in zip(k, v) if a != b}
        if not multi and stages:
            # Single characters after a stage: applied to what it writes.
            pm, pc = stages[-1]

            def then(s):
                return "".join(chars.get(c, c) for c in s)
            pc = {c: then(pc.get(c, c)) for c in set(pc) | set(chars)}
            pm = {k: then(v) for k, v in pm.items()} if pm else None
            stages[-1] = (pm, pc)
            continue
        stages.append((multi or None, chars))
    stages = [(m, {k: v for k, v in c.items() if k != v}) for m, c in stages]
    return seg, stages


def emit_array(w, ctype, name, values):
    w("const %s %s[%d] = {" % (ctype, name, len(values)))
    for i in range(0, len(values), 16):
        w("  " + ",".join("0x%X" % v for v in values[i:i + 16]) + ",")
    w("};")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("-o", "--output", required=True)
    ap.add_argument("--opencc-dir", default=G.OPENCC_DIR)
    args = ap.parse_args()

    lines = []
    w = lines.append
    sizes = []
    body = []
    b = body.append
    paths = []
    notes = []
    for tag, config in (("s2tw", "s2tw.json"), ("tw2s", "tw2s.json")):
        cfg = Config(args.opencc_dir, config)
        paths += cfg.paths
        seg, stages = build(cfg)
        blob, spans, longest = keys_blob(seg.items(), config)
        b("// %s: segmentation by %s, %d keys; answers of the chain %s." % (
            config, cfg.seg_file, len(seg),
            " then ".join("+".join(f for f, _ in g) for g in cfg.stages)))
        size, seg_index = emit_keys(b, "%s_seg" % tag, blob, spans)
        sizes.append(size)
        stage_decls = []
        hold = longest - 1
        for i, (multi, chars) in enumerate(stages):
            if multi:
                mblob, mspans, mlong = keys_blob(multi.items(), config)
                size, index = emit_keys(b, "%s_run%d" % (tag, i), mblob, mspans)
                sizes.append(size)
                keys = "%s_run%d_keys, %d, %d, %s" % (tag, i, len(mblob), mlong, index)
                hold += mlong - 1
            else:
                keys = "nullptr, 0, 0, {}"
            cmap = []
            for k in sorted(chars):
                check_entry(k, chars[k], config)
                cmap += [ord(k), ord(chars[k])]
            emit_array(b, "uint16_t", "%s_run%d_chars" % (tag, i), cmap)
            sizes.append(2 * len(cmap))
            stage_decls.append("{%s, %s_run%d_chars, %d}" % (keys, tag, i, len(cmap) // 2))
        assert len(stages) <= 2
        while len(stage_decls) < 2:
            stage_decls.append("{nullptr, 0, 0, {}, nullptr, 0}")
        b("const PhraseData %s_data = {%s_seg_keys, %d, %d, %s, %d, {%s}};" % (
            tag, tag, len(blob), longest, seg_index, len(stages), ", ".join(stage_decls)))
        b("")
        notes.append("%s: %d segmentation keys (longest %d), %d run stages, hold-back %d" % (
            config, len(seg), longest, len(stages), hold))

    versions = []
    for p in [shutil_which("opencc_dict")] + paths:
        found = G.package_of(os.path.realpath(p)) or G.package_of(p)
        part = "%s %s" % found if found else "%s (no package)" % os.path.basename(p)
        if part not in versions:
            versions.append(part)
    w("// GENERATED by tools/gen_phrases.py; do not edit. Regenerate with: " + CMD)
    w("// Phrase tables of OpenCC's s2tw and tw2s configurations (layout in")
    w("// tools/gen_phrases.py, use in include/internal/qm_phrases.h).")
    w("// Derived from OpenCC's dictionaries (Apache-2.0), and changed: see NOTICE and")
    w("// LICENSES/.")
    w(VERSIONS_PREFIX + ", ".join(versions))
    for n in notes:
        w("// " + n)
    w("// Size in bytes: %d" % sum(sizes))
    w('#include "qm_phrases.h"')
    w("")
    w("namespace qm {")
    w("namespace {")
    w("")
    w("// clang-format off")
    lines += body[:-1]
    w("// clang-format on")
    w("")
    w("} // namespace")
    w("")
    w("const PhraseData &phrase_data(PhraseDir d) {")
    w("    return d == PhraseDir::gb_to_big5 ? s2tw_data : tw2s_data;")
    w("}")
    w("")
    w("} // namespace qm")
    G.write_output("\n".join(lines) + "\n", args.output)


def shutil_which(name):
    import shutil
    return shutil.which(name) or name


if __name__ == "__main__":
    main()
