"""Reads what the product checks need from a Windows executable: machine,
subsystem, imported DLLs (through objdump) and resources (parsed here), the
packed string tables and dialogs unpacked as the program unpacks them."""
import lzma
import re
import struct
import subprocess

RT_BITMAP = 2
RT_DIALOG = 5
RT_STRING = 6
RT_RCDATA = 10
RT_VERSION = 16
RT_HTML = 23
RT_MANIFEST = 24
# The program's string tables and dialogs are stored packed (scripts/pack_resources.py):
# their bytes in one LZMA stream, resource 1 of type PACKED, each found under its
# packed type by its own name and language as the offset and size of its bytes there.
PACKED_TYPES = {"PACKED_STRING": RT_STRING, "PACKED_DIALOG": RT_DIALOG, "PACKED_HTML": RT_HTML}
PACK_TYPE = "PACKED"


class PeFile:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        assert self.data[pe:pe + 4] == b"PE\0\0", "not a PE file"
        self.machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", self.data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", self.data, optional)[0]
        self.is_pe32_plus = magic == 0x20B
        self.subsystem = struct.unpack_from("<H", self.data, optional + 68)[0]
        directories = optional + (112 if self.is_pe32_plus else 96)
        self.resource_rva = struct.unpack_from("<I", self.data, directories + 2 * 8)[0]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, vsize, vaddr, rawsize, rawptr = struct.unpack_from("<8sIIII", self.data, table + 40 * i)
            self.sections.append((vaddr, max(vsize, rawsize), rawptr))

    def offset(self, rva):
        for vaddr, size, rawptr in self.sections:
            if vaddr <= rva < vaddr + size:
                return rawptr + rva - vaddr
        raise ValueError("rva %#x outside every section" % rva)

    def resources(self):
        """{(type, name, language): bytes} as the program reads them: a packed resource
        under its own type with its unpacked bytes (platform/resources_win.cpp finds it
        under its packed type first), the pack itself left out; a name is its numeric id
        or its text."""
        stored = self.raw_resources()
        found = {key: data for key, data in stored.items() if key[0] not in PACKED_TYPES and key[0] != PACK_TYPE}
        places = {key: data for key, data in stored.items() if key[0] in PACKED_TYPES}
        if places:
            unpacked = self.unpacked_pack()
            for (kind, name, lang), place in places.items():
                assert len(place) == 8, "a packed entry holds its offset and size"
                offset, size = struct.unpack("<II", place)
                assert offset + size <= len(unpacked), "packed entry %s outside the pack" % ((kind, name, lang),)
                found[(PACKED_TYPES[kind], name, lang)] = unpacked[offset:offset + size]
        return found

    def unpacked_pack(self):
        """The packed stream of the program unpacked, checked against the size its header announces."""
        packs = [data for (kind, name, _), data in self.raw_resources().items() if (kind, name) == (PACK_TYPE, 1)]
        assert len(packs) == 1, "one packed stream"
        unpacked = lzma.decompress(packs[0], format=lzma.FORMAT_ALONE)
        announced = struct.unpack_from("<Q", packs[0], 5)[0]
        # The stream goes on to an end mark, which the program does not read.
        assert len(unpacked) == announced, "unpacked %d bytes, the header announces %d" % (len(unpacked), announced)
        return unpacked

    def raw_resources(self):
        """{(type, name, language): bytes} as the resource directory stores them."""
        found = {}
        if not self.resource_rva:
            return found
        base = self.offset(self.resource_rva)

        def name_at(offset):
            length = struct.unpack_from("<H", self.data, base + offset)[0]
            return self.data[base + offset + 2:base + offset + 2 + 2 * length].decode("utf-16-le")

        def walk(directory, path):
            named, ids = struct.unpack_from("<HH", self.data, base + directory + 12)
            for i in range(named + ids):
                ident, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)
                key = path + (ident if not ident & 0x80000000 else name_at(ident & 0x7FFFFFFF),)
                if target & 0x80000000:
                    walk(target & 0x7FFFFFFF, key)
                else:
                    rva, size = struct.unpack_from("<II", self.data, base + target)
                    start = self.offset(rva)
                    found[key] = self.data[start:start + size]

        walk(0, ())
        return found

    def string_table(self, language=0x409):
        """{id: text} of the string table in one language."""
        strings = {}
        for (kind, block, lang), data in self.resources().items():
            if kind != RT_STRING or lang != language:
                continue
            pos = 0
            for index in range(16):
                length = struct.unpack_from("<H", data, pos)[0]
                pos += 2
                if length:
                    strings[(block - 1) * 16 + index] = data[pos:pos + 2 * length].decode("utf-16-le")
                pos += 2 * length
        return strings

    def dialogs(self, language=0x409):
        """{id: Dialog} of the dialog templates in one language."""
        return {name: parse_dialog(data) for (kind, name, lang), data in self.resources().items()
                if kind == RT_DIALOG and lang == language}

    def languages(self, kind):
        """The languages that hold at least one resource of `kind`."""
        return sorted({lang for (k, _, lang) in self.resources() if k == kind})


class Dialog:
    """An extended dialog template: style, size, caption, font and controls."""

    def __init__(self, style, size, caption, font, controls):
        self.style, self.size, self.caption, self.font, self.controls = style, size, caption, font, controls


class Control:
    def __init__(self, ident, cls, text, style, rect):
        self.id, self.cls, self.text, self.style, self.rect = ident, cls, text, style, rect


_ATOMS = {0x80: "Button", 0x81: "Edit", 0x82: "Static", 0x83: "ListBox", 0x84: "ScrollBar", 0x85: "ComboBox"}


def parse_dialog(data):
    """Reads a DLGTEMPLATEEX (what DIALOGEX statements compile to)."""
    version, signature = struct.unpack_from("<HH", data, 0)
    assert (version, signature) == (1, 0xFFFF), "not an extended dialog template"
    _, _, style, count, x, y, cx, cy = struct.unpack_from("<IIIHhhhh", data, 4)
    pos = 26

    def text_or_ordinal(pos):
        if struct.unpack_from("<H", data, pos)[0] == 0xFFFF:
            return struct.unpack_from("<H", data, pos + 2)[0], pos + 4
        end = pos
        while struct.unpack_from("<H", data, end)[0]:
            end += 2
        return data[pos:end].decode("utf-16-le"), end + 2

    _, pos = text_or_ordinal(pos)  # menu
    _, pos = text_or_ordinal(pos)  # class
    caption, pos = text_or_ordinal(pos)
    font = None
    if style & 0x40:  # DS_SETFONT
        points, _, _, _ = struct.unpack_from("<HHBB", data, pos)
        face, pos = text_or_ordinal(pos + 6)
        font = (face, points)
    controls = []
    for _ in range(count):
        pos = (pos + 3) & ~3
        _, _, style_c, left, top, w, h, ident = struct.unpack_from("<IIIhhhhI", data, pos)
        cls, pos = text_or_ordinal(pos + 24)
        text, pos = text_or_ordinal(pos)
        extra = struct.unpack_from("<H", data, pos)[0]
        pos += 2 + extra
        controls.append(Control(ident, _ATOMS.get(cls, cls), text, style_c, (left, top, w, h)))
    return Dialog(style, (cx, cy), caption, font, controls)


def imported_dlls(objdump, path):
    out = subprocess.run([objdump, "-p", path], check=True, capture_output=True, text=True).stdout
    return sorted(line.split("DLL Name:")[1].strip().lower() for line in out.splitlines() if "DLL Name:" in line)


def exported_names(objdump, path):
    """The names in the export table of a library."""
    out = subprocess.run([objdump, "-p", path], check=True, capture_output=True, text=True).stdout
    table = out.split("[Ordinal/Name Pointer] Table", 1)
    if len(table) < 2:
        return []
    names = []
    for line in table[1].splitlines()[1:]:
        found = re.match(r"\s*\[\s*\d+\]\s+(\S+)\s*$", line)
        if not found:
            break
        names.append(found.group(1))
    return sorted(names)
