#!/usr/bin/env python3
"""Writes the worksheet shapes that once took the reader and the import far beyond their memory, at any scale.

    bench/workbook_shapes.py FOLDER [SCALE]

SCALE 1 (the default) gives the full shapes, each inside every limit of the reader:
  formatted.xlsx  499,992 number cells, each styled with one custom number format of 255 zeros
  labels.xls      480,000 LABEL cells of 250 characters (about 127 MB; no shared string table)
  employees.xlsx  a valid sheet of 249,999 employees: 代号 (F1) and 姓名 (F2)
A small SCALE (0.001) gives the same shapes as fuzz seeds.
"""
import os
import struct
import sys
import zipfile

NS = b'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'


def xlsx(path, rows, styles=b''):
    """rows: an iterable of the <row> elements' bytes."""
    rels = (b'<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            b'<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
            b'officeDocument" Target="xl/workbook.xml"/></Relationships>')
    book = (b'<?xml version="1.0"?><workbook ' + NS + b' xmlns:r="http://schemas.openxmlformats.org/officeDocument/'
            b'2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>')
    book_rels = (b'<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                 b'relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/'
                 b'2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>')
    if styles:
        book_rels += (b'<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                      b'relationships/styles" Target="styles.xml"/>')
    book_rels += b'</Relationships>'
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('_rels/.rels', rels)
        z.writestr('xl/workbook.xml', book)
        z.writestr('xl/_rels/workbook.xml.rels', book_rels)
        if styles:
            z.writestr('xl/styles.xml', styles)
        with z.open('xl/worksheets/sheet1.xml', 'w') as sheet:
            sheet.write(b'<?xml version="1.0"?><worksheet ' + NS + b'><sheetData>')
            for row in rows:
                sheet.write(row)
            sheet.write(b'</sheetData></worksheet>')


def record(kind, data):
    return struct.pack('<HH', kind, len(data)) + data


def compound(path, stream):
    """A compound file of one stream "Workbook", its sector table extended past the header's 109 entries."""
    FREE, END, FAT, DIFAT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFC
    stream += b'\0' * (-len(stream) % 512)
    if len(stream) < 4096:
        stream += b'\0' * (4096 - len(stream))
    data_sectors = len(stream) // 512
    fat_sectors, ext_sectors = 1, 0
    while True:
        total = fat_sectors + ext_sectors + 1 + data_sectors  # tables, extensions, directory, stream
        need_fat = (total + 127) // 128
        need_ext = max(0, (need_fat - 109 + 126) // 127)
        if (need_fat, need_ext) == (fat_sectors, ext_sectors):
            break
        fat_sectors, ext_sectors = need_fat, need_ext
    # Layout: the table sectors, the extension sectors, the directory, then the stream.
    table = [FREE] * (fat_sectors * 128)
    for i in range(fat_sectors):
        table[i] = FAT
    for i in range(ext_sectors):
        table[fat_sectors + i] = DIFAT
    directory = fat_sectors + ext_sectors
    table[directory] = END
    first = directory + 1
    for i in range(data_sectors):
        table[first + i] = first + i + 1 if i + 1 < data_sectors else END
    listed = list(range(fat_sectors))
    header = (bytes.fromhex('D0CF11E0A1B11AE1') + b'\0' * 16 + struct.pack('<HHHHH', 0x3E, 3, 0xFFFE, 9, 6)
              + b'\0' * 6 + struct.pack('<IIIIIIIII', 0, fat_sectors, directory, 0, 4096, END, 0,
                                        fat_sectors if ext_sectors else END, ext_sectors))
    header += b''.join(struct.pack('<I', listed[i] if i < len(listed) else FREE) for i in range(109))
    extensions = b''
    rest = listed[109:]
    for e in range(ext_sectors):
        part = rest[e * 127:(e + 1) * 127]
        part += [FREE] * (127 - len(part))
        nxt = fat_sectors + e + 1 if e + 1 < ext_sectors else END
        extensions += b''.join(struct.pack('<I', s) for s in part) + struct.pack('<I', nxt)

    def entry(name, kind, child, start, size):
        raw = name.encode('utf-16-le') + b'\0\0'
        return (raw + b'\0' * (64 - len(raw)) + struct.pack('<HBBIII', len(raw), kind, 1, FREE, FREE, child)
                + b'\0' * 36 + struct.pack('<III', start, size, 0))
    dir_bytes = entry('Root Entry', 5, 1, END, 0) + entry('Workbook', 2, FREE, first, len(stream))
    dir_bytes += b'\0' * (512 - len(dir_bytes))
    with open(path, 'wb') as f:
        f.write(header)
        f.write(b''.join(struct.pack('<I', v) for v in table))
        f.write(extensions)
        f.write(dir_bytes)
        f.write(stream)


def labels_xls(path, cells, chars):
    columns = 8
    bof = lambda kind: record(0x0809, struct.pack('<HH', 0x0600, kind) + b'\0' * 4)
    sheet = bytearray(bof(0x0010))
    text = b'x' * chars
    for i in range(cells):
        sheet += record(0x0204, struct.pack('<HHHHB', i // columns, i % columns, 0, chars, 0) + text)
    sheet += record(0x000A, b'')
    name = b'S'
    globals_ = bof(0x0005)
    bound_size = 4 + 6 + 2 + len(name)
    offset = len(globals_) + bound_size + 4
    globals_ += record(0x0085, struct.pack('<IBBBB', offset, 0, 0, len(name), 0) + name) + record(0x000A, b'')
    compound(path, bytes(globals_) + bytes(sheet))


def main():
    folder = sys.argv[1]
    scale = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
    os.makedirs(folder, exist_ok=True)
    n = lambda full: max(1, int(full * scale))

    styles = (b'<styleSheet ' + NS + b'><numFmts count="1"><numFmt numFmtId="164" formatCode="' + b'0' * 255
              + b'"/></numFmts><cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="164"/></cellXfs></styleSheet>')
    rows = n(499992) // 2 or 1
    xlsx(os.path.join(folder, 'formatted.xlsx'),
         (b'<row r="%d"><c r="A%d" s="1"><v>%d</v></c><c r="B%d" s="1"><v>%d</v></c></row>' % (r, r, r, r, r)
          for r in range(1, rows + 1)), styles)

    labels_xls(os.path.join(folder, 'labels.xls'), n(480000), 250)

    people = n(249999)
    xlsx(os.path.join(folder, 'employees.xlsx'),
         (('<row r="%d"><c r="A%d" t="inlineStr"><is><t>%07d</t></is></c><c r="B%d" t="inlineStr"><is><t>员工%d'
           '</t></is></c></row>' % (r, r, r, r, r)).encode() for r in range(1, people + 1)))


if __name__ == '__main__':
    main()
