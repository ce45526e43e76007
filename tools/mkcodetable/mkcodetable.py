#!/usr/bin/env python3
"""Builds the input-code table MYWB and the word readings WORDS from data that Debian ships.

    scripts/install-deps.sh --codetable    (unicode-data rime-data-wubi rime-data-pinyin-simp)
    python3 tools/mkcodetable/mkcodetable.py -o src/masterdata/inputcode/codetable/MYWB.txt \
        --words src/masterdata/inputcode/codetable/WORDS.txt

Both files are committed; the program's build needs none of these packages.

Sources:
  /usr/share/unicode/Unihan_Readings.txt(.bz2)  kMandarin, kTGHZ2013, kXHC1983, kHanyuPinyin
  /usr/share/unicode/Unihan_Variants.txt(.bz2)  kTraditionalVariant
  /usr/share/rime-data/wubi86.dict.yaml         Wubi 86 codes, simple codes included
  /usr/share/rime-data/pinyin_simp.dict.yaml    how often each reading of a character is used, and the
                                                readings of words

Output (GBK, CR LF after every line, no header):
  one line per reading of every Chinese character of GBK:  char, traditional form, "①" full pinyin,
  "②" shortest Wubi code, "③" pinyin initial, "④" first Wubi key;
  then the symbol lines: full-width digits and letters map to their half-width forms, Chinese and
  full-width punctuation maps to itself;
  last the blank entry "  ① ② ③ ④ ".

The first line that names a character (as either of its two leading characters) decides its codes, so:
  - a character's most used reading (highest weight in pinyin_simp) is its first line, unless FIRST_READINGS
    names another; readings the weights do not cover follow in Unihan's order (kMandarin first);
  - a character's own lines come before any line that names it as the traditional form of another
    character (乾 is the traditional form on the line of 干, yet keeps QIAN).

WORDS (UTF-8, LF, "#" comments): the readings that words and surnames give where they differ from the
characters' first lines, one per line, tab-separated:
  w  word     readings    a word of pinyin_simp's phrase list whose reading differs from its characters' first
                          lines (its most used reading where the list gives several); also a longer word that
                          holds such a word, whose reading then decides (longest word first); and the
                          words of the workshops that the phrase list lacks (FACTORY_WORDS)
  s  surname  readings    the reading of a surname (one or two characters) where it differs, and every
                          double surname (so that the given name after it is known)
  n  name     readings    a given name read as a whole otherwise than its characters
Readings are upper case, one per character, separated by spaces.

The output depends only on the input files: running it twice gives the same bytes.
"""

import argparse
import bz2
import os
import re
import sys
import unicodedata

UNICODE_DIR = "/usr/share/unicode"
WUBI_DICT = "/usr/share/rime-data/wubi86.dict.yaml"
PINYIN_DICT = "/usr/share/rime-data/pinyin_simp.dict.yaml"

MARKERS = ("\u2460", "\u2461", "\u2462", "\u2463")  # ① ② ③ ④

PINYIN_RE = re.compile(r"[A-Z]{1,6}")
WUBI_RE = re.compile(r"[a-y]{1,4}")  # "z" is the wildcard key, never part of a real code


def open_unihan(name):
    """Opens a Unihan file, plain or bz2-compressed as Debian ships it."""
    plain = os.path.join(UNICODE_DIR, name)
    if os.path.exists(plain):
        return open(plain, encoding="utf-8")
    packed = plain + ".bz2"
    if os.path.exists(packed):
        return bz2.open(packed, "rt", encoding="utf-8")
    raise FileNotFoundError(f"{plain}(.bz2) not found: apt-get install unicode-data")


def read_unihan(name, fields):
    """Returns {field: {char: value}} for the wanted fields."""
    out = {f: {} for f in fields}
    with open_unihan(name) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            cp, field, value = line.rstrip("\n").split("\t", 2)
            if field in out:
                out[field][chr(int(cp[2:], 16))] = value
    return out


def plain_pinyin(reading):
    """'lǜ' -> 'LV', 'ê̄' -> 'E', 'ńg' -> 'NG'; None when the result is not 1 to 6 letters A-Z."""
    s = unicodedata.normalize("NFD", reading.strip().lower())
    s = s.replace("u\u0308", "v")
    s = "".join(ch for ch in s if not unicodedata.combining(ch)).upper()
    return s if PINYIN_RE.fullmatch(s) else None


def dictionary_readings(value):
    """'0683.040:lè 1430.060:yuè' (kXHC1983, kTGHZ2013, kHanyuPinyin) -> ['lè', 'yuè']."""
    readings = []
    for entry in value.split():
        _, _, r = entry.partition(":")
        readings.extend(x for x in r.split(",") if x)
    return readings


# Characters whose usual reading the weights get wrong (俞 is a common surname read YU, never SHU; 尾 of
# 尾货 尾款 is WEI; 纤 of 纤维 and 超纤 is XIAN; 琢 of 琢磨 as the polishers use it is ZHUO).
FIRST_READINGS = {"俞": "YU", "尾": "WEI", "纤": "XIAN", "琢": "ZHUO"}

# Characters of GBK that Unihan does not cover (it lists ideographs only).
EXTRA_READINGS = {"\u3007": "líng"}  # 〇


def readings_of(ch, unihan, weights=None):
    """Toneless readings of a character, the most used one first, without repeats."""
    r = unihan["kMandarin"].get(ch) or EXTRA_READINGS.get(ch)
    raw = r.split() if r else []
    for field in ("kTGHZ2013", "kXHC1983"):
        if field in unihan and ch in unihan[field]:
            raw += dictionary_readings(unihan[field][ch])
    if not raw and ch in unihan["kHanyuPinyin"]:
        raw = dictionary_readings(unihan["kHanyuPinyin"][ch])
    out = []
    for x in raw:
        p = plain_pinyin(x)
        if p and p not in out:
            out.append(p)
    w = (weights or {}).get(ch, {})
    # Weighted readings by weight (a stable sort keeps Unihan's order among equals); the rest after them.
    used = sorted((r for r in w if w[r] > 0), key=lambda r: -w[r])
    readings = used + [r for r in out if r not in used]
    first = FIRST_READINGS.get(ch)
    if first in readings:
        readings = [first] + [r for r in readings if r != first]
    return readings


def read_wubi():
    """{char: shortest Wubi 86 code}; among codes of one length the most frequent, then the first in order."""
    best = {}
    body = False
    with open(WUBI_DICT, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line == "...":
                body = True
                continue
            if not body or not line or line.startswith("#"):
                continue
            cols = line.split("\t")
            if len(cols) < 2 or len(cols[0]) != 1 or not WUBI_RE.fullmatch(cols[1]):
                continue
            ch, code = cols[0], cols[1]
            weight = int(cols[2]) if len(cols) > 2 and cols[2].isdigit() else 0
            key = (len(code), -weight, code)
            if ch not in best or key < best[ch]:
                best[ch] = key
    return {ch: key[2].upper() for ch, key in best.items()}


def read_pinyin_dict():
    """({char: {READING: weight}}, {word: (weight, [READING, ...])}) from pinyin_simp; a word listed with
    several readings keeps its most used one (the first listed among equals)."""
    if not os.path.exists(PINYIN_DICT):
        raise FileNotFoundError(f"{PINYIN_DICT} not found: apt-get install rime-data-pinyin-simp")
    chars, words = {}, {}
    body = False
    with open(PINYIN_DICT, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line == "...":
                body = True
                continue
            if not body or not line or line.startswith("#"):
                continue
            cols = line.split("\t")
            if len(cols) < 2:
                continue
            text, syllables = cols[0], [plain_pinyin(x) for x in cols[1].split()]
            weight = int(cols[2]) if len(cols) > 2 and cols[2].isdigit() else 0
            if len(syllables) != len(text) or not all(syllables):
                continue
            if len(text) == 1:
                # The same reading listed twice adds up.
                chars.setdefault(text, {})
                chars[text][syllables[0]] = chars[text].get(syllables[0], 0) + weight
            elif text not in words or weight > words[text][0]:
                words[text] = (weight, syllables)
    return chars, words


# The readings of characters as surnames where they differ from the character's most used reading
# (the first line of the table), one- and two-character surnames.
SURNAMES = {
    "曾": "ZENG", "单": "SHAN", "仇": "QIU", "区": "OU", "解": "XIE", "查": "ZHA", "盖": "GE", "朴": "PIAO",
    "翟": "ZHAI", "覃": "QIN", "沈": "SHEN", "秘": "BI", "繁": "PO", "员": "YUN", "种": "CHONG", "缪": "MIAO",
    "宿": "SU", "折": "SHE", "句": "GOU", "召": "SHAO", "隗": "WEI", "祭": "ZHAI", "燕": "YAN", "牟": "MOU",
    "阚": "KAN", "谌": "CHEN", "任": "REN", "华": "HUA", "薄": "BO", "都": "DU", "车": "CHE", "卜": "BU",
    "藏": "ZANG", "柏": "BAI", "那": "NA", "相": "XIANG", "应": "YING", "曲": "QU", "长": "CHANG",
    "重": "CHONG", "蕃": "PI", "过": "GUO", "纪": "JI", "乐": "YUE", "尉": "WEI", "令": "LING", "宓": "MI",
    "逄": "PANG", "冼": "XIAN", "眭": "SUI", "能": "NAI", "家": "JIA", "便": "PIAN", "殷": "YIN", "传": "CHUAN",
    "角": "JUE", "乜": "NIE", "莘": "SHEN", "炅": "GUI", "貟": "YUN", "佴": "NAI", "郇": "HUAN", "隽": "JUAN",
    "厍": "SHE", "阿": "A", "晟": "CHENG", "羊": "YANG", "大": "DA", "石": "SHI", "叶": "YE", "万": "WAN",
    "尉迟": "YU CHI", "万俟": "MO QI", "长孙": "ZHANG SUN", "单于": "CHAN YU", "澹台": "TAN TAI",
    "令狐": "LING HU", "宰父": "ZAI FU", "亓官": "QI GUAN",
}


# Double surnames read as their characters are: listed all the same, so that a name's given name is known to
# start after them.
DOUBLE_SURNAMES = (
    "欧阳", "司马", "上官", "诸葛", "东方", "皇甫", "夏侯", "公孙", "慕容", "司徒", "宇文", "西门", "独孤", "南宫",
    "轩辕", "端木", "呼延", "百里", "东郭", "拓跋", "闻人", "申屠", "公羊", "太史", "钟离", "公冶", "赫连", "濮阳",
)

# Words of the shoe and bag workshops whose reading the general word list does not give (or gives otherwise):
# rework done again (重 CHONG), stitching (缉 QI), skiving and planing (刨 BAO), moving goods and posts (调 DIAO),
# returning material (还 HUAN), checking colour (校 JIAO).
FACTORY_WORDS = {
    "重缝": "CHONG FENG", "重检": "CHONG JIAN", "重贴": "CHONG TIE", "重刷": "CHONG SHUA", "重喷": "CHONG PEN",
    "重做": "CHONG ZUO", "重车": "CHONG CHE", "重粘": "CHONG ZHAN", "重烫": "CHONG TANG", "重修": "CHONG XIU",
    "重打": "CHONG DA", "重包": "CHONG BAO", "重验": "CHONG YAN", "重钉": "CHONG DING", "重装": "CHONG ZHUANG",
    "重绱": "CHONG SHANG", "重压": "CHONG YA", "重印": "CHONG YIN",
    "缉线": "QI XIAN", "缉边": "QI BIAN", "缉缝": "QI FENG", "缉明线": "QI MING XIAN", "缉口": "QI KOU",
    "刨皮": "BAO PI", "刨边": "BAO BIAN", "刨光": "BAO GUANG", "刨薄": "BAO BAO", "刨料": "BAO LIAO",
    "调货": "DIAO HUO", "调岗": "DIAO GANG", "调单": "DIAO DAN",
    "还料": "HUAN LIAO", "还货": "HUAN HUO",
    "校色": "JIAO SE", "校版": "JIAO BAN", "校样": "JIAO YANG",
}

# Given names read as a whole otherwise than their characters are; any other given name is read character by
# character (the general word list holds 一行 and 民乐, which as given names are read YI XING and MIN LE).
NAME_WORDS = {
    "朝阳": "ZHAO YANG", "朝晖": "ZHAO HUI", "朝霞": "ZHAO XIA", "朝辉": "ZHAO HUI", "重阳": "CHONG YANG",
    "重庆": "CHONG QING",
}


def word_lines(first, words):
    """The word and surname lines of WORDS; first is {char: its first reading in the table}."""
    def differs(text, readings):
        return any(first.get(ch) != r for ch, r in zip(text, readings))

    words = dict(words)
    for w, r in FACTORY_WORDS.items():
        words[w] = (0, r.split())
    kept = {w: r for w, (_, r) in words.items() if differs(w, r)}

    # A longer word holding a kept one decides its characters as a whole (longest word first), so it stays
    # even where its reading agrees with the table: the short list then decides as the whole list would
    # wherever the words in a name do not overlap.
    held = set(kept)
    contains = {}
    for w, (_, r) in words.items():
        if w in kept:
            continue
        if any(w[i:j] in held for i in range(len(w)) for j in range(i + 2, len(w) + 1) if j - i < len(w)):
            contains[w] = r
    kept.update(contains)

    lines = [f"w\t{w}\t{' '.join(r)}" for w, r in sorted(kept.items(), key=lambda x: (len(x[0]), x[0]))]
    for name, reading in sorted(SURNAMES.items(), key=lambda x: (len(x[0]), x[0])):
        r = reading.split()
        if len(r) == len(name) and differs(name, r):
            lines.append(f"s\t{name}\t{reading}")
    for name in sorted(DOUBLE_SURNAMES):
        if name not in SURNAMES:
            lines.append(f"s\t{name}\t{' '.join(first.get(ch, '') for ch in name)}")
    for name, reading in sorted(NAME_WORDS.items(), key=lambda x: (len(x[0]), x[0])):
        if differs(name, reading.split()):
            lines.append(f"n\t{name}\t{reading}")
    return lines


def gbk_bytes(ch):
    try:
        return ch.encode("gbk")
    except UnicodeEncodeError:
        return None


def gbk_double_byte_chars():
    """(code, char) for every double-byte GBK code, in code order."""
    out = []
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            if trail == 0x7F:
                continue
            b = bytes((lead, trail))
            try:
                ch = b.decode("gbk")
            except UnicodeDecodeError:
                continue
            if len(ch) == 1 and ch.encode("gbk") == b:
                out.append((b, ch))
    return out


def is_han(ch):
    cp = ord(ch)
    return (0x4E00 <= cp <= 0x9FFF or 0x3400 <= cp <= 0x4DBF or 0xF900 <= cp <= 0xFAFF
            or cp == 0x3007)  # 〇


def gb2312_first(code):
    """Sort key: the GB2312 area (common characters, level 1 in pinyin order) first, then the rest of GBK."""
    lead, trail = code[0], code[1]
    in_gb2312 = 0xB0 <= lead <= 0xF7 and 0xA1 <= trail <= 0xFE
    return (0 if in_gb2312 else 1, code)


def character_lines(unihan, variants, wubi, weights, stats):
    chars = {}  # char -> (traditional form, [readings], wubi)
    order = []
    for code, ch in sorted(gbk_double_byte_chars(), key=lambda x: gb2312_first(x[0])):
        if not is_han(ch):
            continue
        readings = readings_of(ch, unihan, weights)
        if not readings:
            # A compatibility ideograph reads like the character it stands for.
            base = unicodedata.normalize("NFC", ch)
            if base != ch:
                readings = readings_of(base, unihan, weights)
        code_wb = wubi.get(ch)
        if not readings or not code_wb:
            stats["skipped"].append(ch)
            continue
        # Unihan may list the character itself among its traditional forms (乐: 乐 樂); take the first other one.
        trad = ch
        for v in variants.get(ch, "").split():
            t = chr(int(v[2:], 16))
            if t != ch and gbk_bytes(t) and len(gbk_bytes(t)) == 2:
                trad = t
                break
        chars[ch] = (trad, readings, code_wb)
        order.append(ch)

    # Emit in order, but a character's own lines before a line naming it as a traditional form.
    lines, state = [], {}

    def emit(ch):
        if state.get(ch):
            if state[ch] == "open":
                stats["cycles"].append(ch)
            return
        state[ch] = "open"
        trad, readings, code_wb = chars[ch]
        if trad != ch and trad in chars:
            emit(trad)
        for r in readings:
            lines.append(f"{ch}{trad}{MARKERS[0]}{r}{MARKERS[1]}{code_wb}{MARKERS[2]}{r[0]}{MARKERS[3]}{code_wb[0]}")
        state[ch] = "done"

    for ch in order:
        emit(ch)
    return lines


def symbol_lines():
    lines = []

    def same(ch, field):
        return f"{ch}{ch}{MARKERS[0]}{field}{MARKERS[1]}{field}{MARKERS[2]}{field}{MARKERS[3]}{field}"

    # Full-width digits and letters: their half-width forms.
    for first, last in (("0", "9"), ("A", "Z"), ("a", "z")):
        for cp in range(ord(first), ord(last) + 1):
            lines.append(same(chr(cp + 0xFEE0), chr(cp)))
    # Chinese and full-width punctuation: itself.
    for code, ch in gbk_double_byte_chars():
        cp = ord(ch)
        full_width = 0xFF01 <= cp <= 0xFF5E and not ch.isalnum()
        if ch in MARKERS or not (full_width or unicodedata.category(ch).startswith("P") or 0xFFE0 <= cp <= 0xFFE5):
            continue
        lines.append(same(ch, ch))
    return lines


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("-o", "--output", help="file to write (default: standard output)")
    ap.add_argument("--words", help="file to write the word and surname readings to (default: none)")
    ap.add_argument("-v", "--verbose", action="store_true", help="report counts on standard error")
    args = ap.parse_args()

    unihan = read_unihan("Unihan_Readings.txt", ("kMandarin", "kTGHZ2013", "kXHC1983", "kHanyuPinyin"))
    variants = read_unihan("Unihan_Variants.txt", ("kTraditionalVariant",))["kTraditionalVariant"]
    if not os.path.exists(WUBI_DICT):
        raise FileNotFoundError(f"{WUBI_DICT} not found: apt-get install rime-data-wubi")
    wubi = read_wubi()
    weights, words = read_pinyin_dict()

    stats = {"skipped": [], "cycles": []}
    chars = character_lines(unihan, variants, wubi, weights, stats)
    symbols = symbol_lines()
    blank = "  " + " ".join(MARKERS) + " "
    text = "".join(line + "\r\n" for line in chars + symbols + [blank])
    data = text.encode("gbk")

    if args.output:
        with open(args.output, "wb") as f:
            f.write(data)
    else:
        sys.stdout.buffer.write(data)
    first = {}
    for line in chars:
        first.setdefault(line[0], line[3:line.index(MARKERS[1])])
        first.setdefault(line[1], first[line[0]])
    extra = word_lines(first, words)
    if args.words:
        head = ["# Readings of words, surnames and given names where they differ from the characters' first lines in MYWB.",
                "# Generated by tools/mkcodetable/mkcodetable.py; kind (w word, s surname, n given name), text, readings."]
        with open(args.words, "wb") as f:
            f.write("".join(x + "\n" for x in head + extra).encode("utf-8"))
    if args.verbose:
        print(f"word lines {sum(1 for x in extra if x[0] == 'w')}, surname lines {sum(1 for x in extra if x[0] == 's')}",
              file=sys.stderr)
        print(f"character lines {len(chars)}, symbol lines {len(symbols)}, total {len(chars) + len(symbols) + 1}",
              file=sys.stderr)
        print(f"skipped (no reading or no Wubi code): {''.join(stats['skipped'])}", file=sys.stderr)
        print(f"traditional-form cycles: {''.join(stats['cycles'])}", file=sys.stderr)


if __name__ == "__main__":
    main()
