#!/usr/bin/env python3
"""Generate conversion/phrase_tw_tabl.cpp, the tables of the Taiwan-vocabulary
phrase converters (--phrases=tw): OpenCC's s2twp.json (GB -> Big5) and
tw2sp.json (Big5 -> GB) configurations, from its dictionaries.

    python3 tools/gen_phrases_tw.py -o conversion/phrase_tw_tabl.cpp

Same model and layout as tools/gen_phrases.py (which see), with answers that
may change length: an entry whose value is not as long as its key is
[length n | 0x80 | value length m << 8][m][the characters of the key after its
pair][the m characters of the value], so that its size is still n + m.  A
map of single characters may also hold characters whose answer is longer:
those are [from, m, the m characters] in the stage's grow list.

  s2twp  Its segmentation dictionary is s2tw's (STPhrases): the keys stay in
         s2tw's table, and here are only the keys whose answer differs, by
         the offset of their entry there.  Inside a run the first stage is
         a map of single characters, so the second stage's keys
         (TWPhrases) match its input exactly where the source holds a
         character of each key's preimage: the run stage here is one, with
         those preimages as keys, the answers through TWVariants, and the
         three maps of single characters composed.
  tw2sp  Whole: the segmentation keys (TSPhrases) with the chain's answers,
         and two run stages.  The first stage's group of three dictionaries
         becomes one set of keys matched longest first: a key of a later
         dictionary is left out where a key of an earlier one is a prefix of
         it (or is it), since the group takes the first dictionary that has
         a key at the position, whatever its length.
"""

import argparse
import itertools
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_phrases as P  # noqa: E402
import gen_tables as G  # noqa: E402

CMD = "python3 tools/gen_phrases_tw.py -o conversion/phrase_tw_tabl.cpp"
GROWS = 0x80


def check(key, value, what):
    assert all(ord(c) < 0x10000 for c in key + value), "%s: %s beyond the BMP" % (what, key)
    assert 1 <= len(key) <= P.MAX_KEY and 1 <= len(value) <= P.MAX_KEY, "%s: %s" % (what, key)


def entry(key, value):
    """The entry of (key, value) without the key's pair (layout above)."""
    n = len(key)
    if len(value) == n:
        mask = sum(1 << i for i, (a, b) in enumerate(zip(key, value)) if a != b)
        return ([n | bin(mask).count("1") << 8, mask] + [ord(c) for c in key[2:]] +
                [ord(b) for a, b in zip(key, value) if a != b])
    return [n | GROWS | len(value) << 8, len(value)] + [ord(c) for c in key[2:]] + \
        [ord(c) for c in value]


def keys_blob(pairs, what):
    """As gen_phrases.keys_blob, values of any length."""
    return P.keys_blob(pairs, what, entry=entry, check=check)


def group_keys(group):
    """One set of keys of a group of dictionaries, matched longest first as
    the group matches (module doc), and its single characters."""
    multi, chars, earlier = {}, {}, set()
    for _, d in group:
        for k, v in d.items():
            if any(k[:i] in earlier for i in range(1, len(k) + 1)):
                continue  # an earlier dictionary always has a key here
            (multi if len(k) >= 2 else chars)[k] = v
        earlier |= set(d)
    return multi, chars


def overlaps(key, answer):
    """Whether key can match where an earlier stage wrote answer (its text
    and the places it changed): the two overlap in agreeing characters, the
    key within the answer, the answer within the key, or one's end on the
    other's start, on a changed place.  Elsewhere the key would match the
    source, where no segmentation key does inside a run."""
    v, changed = answer
    for s in range(-(len(v) - 1), len(key)):  # v starts at key position s
        lo, hi = max(0, s), min(len(key), s + len(v))
        if all(key[i] == v[i - s] for i in range(lo, hi)) and \
                any(i - s in changed for i in range(lo, hi)):
            return True
    return False


def stages_of(cfg):
    """The run stages of cfg as (keys, chars): as gen_phrases.build, groups
    of any size, and the characters that a changed-length answer makes
    counted as made whole."""
    stages, made, answers = [], set(), []
    for group in cfg.stages:
        first_file = group[0][0]
        multi, chars = group_keys(group)
        if first_file == cfg.seg_file:
            multi = {k: v for k, v in multi.items()
                     if any(c in made for c in k) and any(overlaps(k, v) for v in answers)}
        for d in (multi, chars):
            for k, v in d.items():
                changed = set(range(len(v))) if len(v) != len(k) else \
                    {i for i, (a, b) in enumerate(zip(k, v)) if a != b}
                made |= {v[i] for i in changed}
                if changed:
                    answers.append((v, changed))
        if not multi and stages:
            pm, pc = stages[-1]

            def then(s):
                return "".join(chars.get(c, c) for c in s)
            pc = {c: then(pc.get(c, c)) for c in set(pc) | set(chars)}
            pm = {k: then(v) for k, v in pm.items()} if pm else None
            stages[-1] = (pm, pc)
            continue
        stages.append((multi or None, chars))
    return [(m, {k: v for k, v in c.items() if k != v}) for m, c in stages]


def fold_first(stages):
    """A first stage of single characters (one for one) folded into the
    second: its keys by their preimages in the source, the maps composed."""
    (m0, c0), (m1, c1) = stages
    assert m0 is None and all(len(v) == 1 for v in c0.values())
    inverse = {}
    for s, t in c0.items():
        inverse.setdefault(t, set()).add(s)

    def pre(c):
        return sorted(inverse.get(c, set()) | ({c} if c not in c0 else set()))
    keys = {}
    for k, v in m1.items():
        for p in itertools.product(*(pre(c) for c in k)):
            keys["".join(p)] = v
    chars = {c: c1.get(c0.get(c, c), c0.get(c, c)) for c in set(c0) | set(c1)}
    return [(keys, {k: v for k, v in chars.items() if k != v})]


def emit_stage(b, tag, i, multi, chars, what):
    """The arrays of run stage i; returns (size, initializer, longest)."""
    size, longest = 0, 0
    if multi:
        blob, spans, longest = keys_blob(multi.items(), what)
        s, index = P.emit_keys(b, "%s_run%d" % (tag, i), blob, spans)
        size += s
        keys = "%s_run%d_keys, %d, %d, %s" % (tag, i, len(blob), longest, index)
    else:
        keys = "nullptr, 0, 0, {}"
    cmap, grow = [], []
    for k in sorted(chars):
        check(k, chars[k], what)
        if len(chars[k]) == 1:
            cmap += [ord(k), ord(chars[k])]
        else:
            grow += [ord(k), len(chars[k])] + [ord(c) for c in chars[k]]
    P.emit_array(b, "uint16_t", "%s_run%d_chars" % (tag, i), cmap)
    if grow:
        P.emit_array(b, "uint16_t", "%s_run%d_grow" % (tag, i), grow)
    size += 2 * (len(cmap) + len(grow))
    init = "{%s, %s_run%d_chars, %d, %s, %d}" % (
        keys, tag, i, len(cmap) // 2, "%s_run%d_grow" % (tag, i) if grow else "nullptr",
        len(grow))
    return size, init, longest


def emit_stages(b, name, stages, sizes, decls, grows):
    """The run stages of configuration name, each emitted, its size, its
    declaration and its growth added to the lists.  Returns the hold-back
    that they add."""
    hold = 0
    for i, (multi, chars) in enumerate(stages):
        size, init, longest = emit_stage(b, name, i, multi, chars, name + ".json")
        sizes.append(size)
        decls.append(init)
        hold += max(longest - 1, 0)
        grows.append(growth(list((multi or {}).items()) + list(chars.items())))
    return hold


def growth(pairs):
    """The most characters an answer has for each of its key's, and its key."""
    return max((len(v) / len(k), k) for k, v in pairs)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("-o", "--output", required=True)
    ap.add_argument("--opencc-dir", default=G.OPENCC_DIR)
    args = ap.parse_args()

    body, notes, sizes, paths = [], [], [], []
    b = body.append
    grows = []

    # s2twp: the answers that differ from s2tw's for its segmentation keys,
    # by the offset of the key's entry in s2tw's table (gen_phrases.py).
    base = P.Config(args.opencc_dir, "s2tw.json")
    cfg = P.Config(args.opencc_dir, "s2twp.json")
    paths += base.paths + cfg.paths
    assert base.seg_file == cfg.seg_file
    base_seg, _ = P.build(base)
    blob, spans, seg_longest = P.keys_blob(base_seg.items(), "s2tw.json")
    offsets, at = {}, 0
    for key, _ in sorted(base_seg.items(), key=lambda kv: [ord(c) for c in kv[0]]):
        offsets[key] = at
        at += (blob[at] & 0xFF) + (blob[at] >> 8)
    assert at == len(blob)
    over = sorted((offsets[k], P.bmp(cfg.convert_segment(k))) for k in base_seg
                  if P.bmp(cfg.convert_segment(k)) != base_seg[k])
    at_list, vals = [], []
    for off, v in over:
        assert len(vals) < 1 << 16 and len(v) <= P.MAX_KEY
        at_list += [off, len(vals)]
        vals += [len(v)] + [ord(c) for c in v]
    b("// s2twp.json: segmentation by %s, s2tw's keys; %d of them answered otherwise "
      "by the chain %s." % (cfg.seg_file, len(over),
                            " then ".join("+".join(f for f, _ in g) for g in cfg.stages)))
    P.emit_array(b, "uint32_t", "s2twp_over_at", at_list)
    P.emit_array(b, "uint16_t", "s2twp_over_vals", vals)
    sizes.append(4 * len(at_list) + 2 * len(vals))
    grows.append(growth([(k, v) for k, v in
                         ((k, P.bmp(cfg.convert_segment(k))) for k in base_seg)]))
    stages = fold_first(stages_of(cfg))
    decls, hold = [], seg_longest - 1
    hold += emit_stages(b, "s2twp", stages, sizes, decls, grows)
    decls.append("{nullptr, 0, 0, {}, nullptr, 0, nullptr, 0}")
    b("const PhraseData s2twp_data = {nullptr, 0, %d, {}, %d, {%s}, s2twp_over_at, %d, "
      "s2twp_over_vals};" % (seg_longest, len(stages), ", ".join(decls), len(over)))
    b("")
    notes.append("s2twp.json: %d answers of s2tw's segmentation keys differ, %d run stage, "
                 "hold-back %d" % (len(over), len(stages), hold))
    holds = [hold]

    # tw2sp: whole.
    cfg = P.Config(args.opencc_dir, "tw2sp.json")
    paths += cfg.paths
    seg = {k: P.bmp(cfg.convert_segment(k)) for k in cfg.seg if len(k) >= 2}
    assert all(len(k) >= 2 for k in cfg.seg)
    blob, spans, seg_longest = keys_blob(seg.items(), "tw2sp.json")
    grows.append(growth(seg.items()))
    b("// tw2sp.json: segmentation by %s, %d keys; answers of the chain %s." % (
        cfg.seg_file, len(seg), " then ".join("+".join(f for f, _ in g) for g in cfg.stages)))
    size, seg_index = P.emit_keys(b, "tw2sp_seg", blob, spans)
    sizes.append(size)
    stages = stages_of(cfg)
    assert len(stages) == 2
    decls, hold = [], seg_longest - 1
    hold += emit_stages(b, "tw2sp", stages, sizes, decls, grows)
    b("const PhraseData tw2sp_data = {tw2sp_seg_keys, %d, %d, %s, %d, {%s}, nullptr, 0, "
      "nullptr};" % (len(blob), seg_longest, seg_index, len(stages), ", ".join(decls)))
    notes.append("tw2sp.json: %d segmentation keys (longest %d), %d run stages, hold-back %d"
                 % (len(seg), seg_longest, len(stages), hold))
    holds.append(hold)
    most = max(grows)
    notes.append("hold-back at most %d; an answer has at most %.2f characters for each of its "
                 "key's (%s)" % (max(holds), most[0], " ".join("U+%04X" % ord(c) for c in most[1])))

    versions = []
    for p in [P.shutil_which("opencc_dict")] + paths:
        found = G.package_of(os.path.realpath(p)) or G.package_of(p)
        part = "%s %s" % found if found else "%s (no package)" % os.path.basename(p)
        if part not in versions:
            versions.append(part)
    lines = []
    w = lines.append
    w("// GENERATED by tools/gen_phrases_tw.py; do not edit. Regenerate with: " + CMD)
    w("// Phrase tables of OpenCC's s2twp and tw2sp configurations (layout in")
    w("// tools/gen_phrases_tw.py, use in include/internal/qm_phrases.h).")
    w("// Derived from OpenCC's dictionaries (Apache-2.0), and changed: see NOTICE and")
    w("// LICENSES/.")
    w(P.VERSIONS_PREFIX + ", ".join(versions))
    for n in notes:
        w("// " + n)
    w("// Size in bytes: %d" % sum(sizes))
    w('#include "qm_phrases.h"')
    w("")
    w("namespace qm {")
    w("namespace {")
    w("")
    w("// clang-format off")
    lines += body
    w("// clang-format on")
    w("")
    w("} // namespace")
    w("")
    w("const PhraseData &phrase_tw_data(PhraseDir d) {")
    w("    return d == PhraseDir::gb_to_big5 ? s2twp_data : tw2sp_data;")
    w("}")
    w("")
    w("} // namespace qm")
    G.write_output("\n".join(lines) + "\n", args.output)


if __name__ == "__main__":
    main()
