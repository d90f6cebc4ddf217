#!/usr/bin/python3
"""The page's faces: Debian's Noto faces cut down to what the game shows, as WOFF.

    make_fonts.py ASSETS_DIR OUT_DIR

Each face keeps every character of the menu texts and layouts it can draw, and the
characters players' names commonly use: Latin, Greek and Cyrillic in the Latin face;
the 3755 most common simplified Han characters (GB 2312 level 1) in the simplified
face, the 5401 most common traditional ones (Big5 level 1) in the traditional face;
the basic Arabic and Hebrew blocks. A character no face has is drawn by the next face
that has it, else as the Latin face's missing-glyph box.
"""
import pathlib
import sys

from fontTools import subset
from fontTools.ttLib import TTCollection, TTFont

NOTO = pathlib.Path("/usr/share/fonts/truetype/noto")
CJK = pathlib.Path("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc")
CJK_FACE = {"sc": 2, "tc": 3}  # in the collection: JP, KR, SC, TC, HK, then the mono faces


def ranges(*pairs):
    return {c for lo, hi in pairs for c in range(lo, hi + 1)}


COMMON = ranges((0x20, 0x7E), (0xA0, 0xFF), (0x2000, 0x206F), (0x20A0, 0x20CF), (0x2100, 0x215F),
                (0x2190, 0x21FF), (0x2460, 0x24FF), (0x25A0, 0x25FF), (0x2600, 0x26FF), (0xFFFD, 0xFFFD))
LATIN = COMMON | ranges((0x100, 0x24F), (0x250, 0x2FF), (0x300, 0x36F), (0x370, 0x3FF), (0x400, 0x52F),
                        (0x1E00, 0x1EFF))
HAN_PUNCTUATION = ranges((0x3000, 0x303F), (0x3100, 0x312F), (0xFF00, 0xFFEF), (0x2E80, 0x2EFF))


def double_byte(codec, leads, trails):
    out = set()
    for hi in leads:
        for lo in trails:
            try:
                out.update(ord(c) for c in bytes([hi, lo]).decode(codec))
            except UnicodeDecodeError:
                pass
    return out


def texts_of(assets):
    chars = set()
    for path in list(assets.glob("resources/**/*.ini")) + list(assets.glob("**/*.json")):
        chars.update(ord(c) for c in path.read_text(encoding="utf-8", errors="replace"))
    return chars


def cut(font, wanted, out):
    cmap = font.getBestCmap()
    keep = sorted(c for c in wanted if c in cmap)
    options = subset.Options()
    options.layout_features = ["*"]  # shaping: ligatures, marks, vertical forms
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.hinting = False
    options.desubroutinize = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=keep)
    subsetter.subset(font)
    font.flavor = "woff"  # zlib-compressed tables, which FreeType reads as they are
    font.save(out)
    return len(keep)


def main():
    assets, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    texts = texts_of(assets)
    gb_level1 = double_byte("gb2312", range(0xB0, 0xD8), range(0xA1, 0xFF))
    big5_level1 = double_byte("big5", range(0xA4, 0xC7), list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF)))
    jobs = [
        ("sans.woff", lambda: TTFont(NOTO / "NotoSans-Regular.ttf"), LATIN | texts),
        ("sans-arabic.woff", lambda: TTFont(NOTO / "NotoSansArabic-Regular.ttf"),
         COMMON | ranges((0x600, 0x6FF), (0x750, 0x77F), (0xFB50, 0xFDFF), (0xFE70, 0xFEFF))),
        ("sans-hebrew.woff", lambda: TTFont(NOTO / "NotoSansHebrew-Regular.ttf"),
         COMMON | ranges((0x590, 0x5FF), (0xFB1D, 0xFB4F))),
        ("sans-han-sc.woff", lambda: TTCollection(CJK).fonts[CJK_FACE["sc"]], texts | gb_level1 | HAN_PUNCTUATION),
        ("sans-han-tc.woff", lambda: TTCollection(CJK).fonts[CJK_FACE["tc"]], texts | big5_level1 | HAN_PUNCTUATION),
    ]
    for name, open_font, wanted in jobs:
        kept = cut(open_font(), wanted, out / name)
        print(f"{name}: {kept} characters, {(out / name).stat().st_size} bytes")


if __name__ == "__main__":
    main()
