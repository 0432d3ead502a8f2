#!/usr/bin/env python3
"""Stores the string tables, dialogs and pages of a compiled resource file packed, for
the resource compiler to link into a program (called by the build,
cmake/TdsResources.cmake):

    pack_resources.py TEXTS.res OUT.rc OUT.lzma

OUT.lzma is the data of every string table block, dialog and page (RT_HTML) of TEXTS.res, one
after the other, each at a multiple of 4 bytes (a dialog template must be
DWORD-aligned), in the .lzma format that the program's own decoder reads
(src/lzma), with the unpacked size in its header.

OUT.rc holds that pack as resource 1 of type PACKED, and for each packed
resource a resource of the same name and language under the type PACKED_STRING
, PACKED_DIALOG or PACKED_HTML whose data tells where its bytes lie in the unpacked pack:
offset and size, two little-endian 32-bit numbers. Windows still finds each
resource by name and language as it found the original (FindResourceEx, the
language it chooses itself); platform/resources_win.cpp then takes the bytes
from the pack. tests/product/pe_file.py reads them back the same way.

The output depends on nothing but the input: the same texts give the same bytes.
"""
import lzma
import struct
import sys

RT_DIALOG = 5
RT_STRING = 6
RT_HTML = 23
PACKED_TYPES = {RT_STRING: "PACKED_STRING", RT_DIALOG: "PACKED_DIALOG", RT_HTML: "PACKED_HTML"}
PACK_TYPE = "PACKED"
ALIGNMENT = 4


def read_res(data):
    """The resources of a .res file: [(type, name, language, data)]; a type or name
    is its number or its text."""
    def identifier(pos):
        if struct.unpack_from("<H", data, pos)[0] == 0xFFFF:
            return struct.unpack_from("<H", data, pos + 2)[0], pos + 4
        end = pos
        while struct.unpack_from("<H", data, end)[0]:
            end += 2
        return data[pos:end].decode("utf-16-le"), end + 2

    resources = []
    pos = 0
    while pos < len(data):
        size, header_size = struct.unpack_from("<II", data, pos)
        kind, after = identifier(pos + 8)
        name, after = identifier(after)
        after = (after + 3) & ~3
        _, _, language = struct.unpack_from("<IHH", data, after)
        if size or kind != 0:  # the file starts with an empty entry
            resources.append((kind, name, language, data[pos + header_size:pos + header_size + size]))
        pos += header_size + ((size + 3) & ~3)
    return resources


def compress(data):
    """LZMA in the .lzma format, with a dictionary no larger than the data needs (the
    decoder allocates it) and settings for UTF-16 text; the size in the header."""
    dictionary = 1 << 12
    while dictionary < len(data):
        dictionary <<= 1
    packed = lzma.compress(data, format=lzma.FORMAT_ALONE, filters=[{
        "id": lzma.FILTER_LZMA1, "preset": 9 | lzma.PRESET_EXTREME, "dict_size": dictionary,
        "lc": 0, "lp": 1, "pb": 1}])
    # The header's size field (after 5 bytes of properties) says "unknown"; the
    # stream also ends with an end mark, which a decoder told the size may ignore.
    return packed[:5] + struct.pack("<Q", len(data)) + packed[13:]


def rc_name(name):
    return str(name) if isinstance(name, int) else name


def main(res_path, rc_path, pack_path):
    with open(res_path, "rb") as f:
        resources = read_res(f.read())
    others = sorted({str(kind) for kind, _, _, _ in resources if kind not in PACKED_TYPES})
    if others:
        sys.exit("%s: only string tables, dialogs and pages are packed, not resources of type %s"
                 % (res_path, ", ".join(others)))
    # Language by language, so that each language's texts lie together: the pack
    # is smallest so.
    resources.sort(key=lambda r: (r[2], r[0], str(r[1])))
    unpacked = bytearray()
    lines = ["// Made by scripts/pack_resources.py from the string tables, dialogs and pages: do not edit.",
             "LANGUAGE 0, 0",
             '1 %s "%s"' % (PACK_TYPE, pack_path.replace("\\", "/"))]
    for kind, name, language, data in resources:
        lines.append("LANGUAGE 0x%02x, 0x%02x" % (language & 0x3FF, language >> 10))
        lines.append("%s %s { %dL, %dL }" % (rc_name(name), PACKED_TYPES[kind], len(unpacked), len(data)))
        unpacked += data
        unpacked += b"\0" * (-len(unpacked) % ALIGNMENT)
    with open(pack_path, "wb") as f:
        f.write(compress(bytes(unpacked)))
    with open(rc_path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
