#!/usr/bin/env python3
"""Writes the parseFont fuzzer's seed corpus into fuzz/seeds/: tiny crafted fonts
that reach every branch of the reader, and real fonts cut down to their table
directory and name table (the only parts the reader looks at), so the seeds stay
small. Run it again only to change the seeds; its output is committed."""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "seeds")
FONTS = "/usr/share/fonts/truetype"


def name_table(records, count=None):
    head = struct.pack(">HHH", 0, len(records) if count is None else count, 6 + 12 * len(records))
    storage = b""
    for platform, language, name_id, text in records:
        encoding = 1 if platform == 3 else 0
        head += struct.pack(">6H", platform, encoding, language, name_id, len(text), len(storage))
        storage += text
    return head + storage


def sfnt(tables, signature=b"\0\1\0\0"):
    head = signature + struct.pack(">HHHH", len(tables), 0, 0, 0)
    body = b""
    at = 12 + 16 * len(tables)
    for tag, data in tables:
        head += tag + struct.pack(">III", 0, at + len(body), len(data))
        body += data
    return head + body


def win(name_id, text, language=0x409):
    return (3, language, name_id, text.encode("utf-16-be"))


def mac(name_id, raw):
    return (1, 0, name_id, raw)


def name_only(path):
    """The real font's signature and name tables, nothing else."""
    data = open(path, "rb").read()
    count = struct.unpack(">H", data[4:6])[0]
    tables = []
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        if tag == b"name":
            tables.append((tag, data[offset:offset + length]))
    return sfnt(tables, data[:4])


CRAFTED = {
    "windows-english": sfnt([(b"name", name_table([win(1, "Fam"), win(4, "Fam Bold")]))]),
    "otto": sfnt([(b"name", name_table([win(1, "Cff")]))], b"OTTO"),
    "true": sfnt([(b"name", name_table([mac(1, b"Mac"), win(1, "Win", 0x407)]))], b"true"),
    "ranks": sfnt([(b"name", name_table([mac(1, b"Caf\x8e"), (0, 0, 1, "Uni".encode("utf-16-be")),
                                         win(1, " "),
                                         (3, 0x409, 4, bytes.fromhex("d83dde00 0020 dc00 d83d"))]))]),
    "two-tables": sfnt([(b"name", name_table([win(1, "A")])), (b"name", name_table([mac(1, b"B")]))]),
    "count-too-large": sfnt([(b"name", name_table([win(1, "Fam")], count=500))]),
    "name-then-head": sfnt([(b"name", name_table([mac(1, b"X")])), (b"head", b"\0" * 8)]),
    "short": b"\0\1\0\0" + b"\0\5" + b"\0" * 6,
    "collection": b"ttcf" + b"\0" * 12,
}


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    for name, data in CRAFTED.items():
        open(os.path.join(OUT, name), "wb").write(data)
    for rel in ["dejavu/DejaVuSans.ttf", "liberation/LiberationSerif-BoldItalic.ttf",
                "noto/NotoSans-Regular.ttf", "noto/NotoSansArabic-Bold.ttf"]:
        base = os.path.splitext(os.path.basename(rel))[0]
        open(os.path.join(OUT, base + "-names"), "wb").write(name_only(os.path.join(FONTS, rel)))
    for rel in ["noto/NotoSansLycian-Regular.ttf", "noto/NotoSansOgham-Regular.ttf"]:
        shutil.copy(os.path.join(FONTS, rel), os.path.join(OUT, os.path.basename(rel)))


if __name__ == "__main__":
    main()
