#!/usr/bin/python3
"""Writes the benchmark workbooks: ROWS rows (the header row included) of mixed content,
10 columns wide, or COLUMNS wide (a multiple of 10) for the .xlsx.

    make_bench_workbooks.py xlsx OUT ROWS [COLUMNS]   raw Office Open XML, written directly
    make_bench_workbooks.py xlsb OUT ROWS             Excel Binary Workbook records, written directly
    make_bench_workbooks.py xls OUT ROWS              Excel 97-2003 through python3-xlwt

Columns: A integer, B decimal "0.00", C date "yyyy-mm-dd", D time "h:mm:ss", E percentage
"0.0%", F repeated text, G unique text on odd rows and empty on even rows, H General
decimal, I integer "#,##0", J one of ten categories. Wider sheets repeat these ten as groups,
each group's values taken from a different row number (and its headers numbered), so that the
groups' texts differ.
"""
import struct
import sys
import zipfile

CATEGORIES = ["Category %d" % i for i in range(10)]
HEADER = ["Id", "Amount", "Date", "Time", "Share", "Item", "Note", "Ratio", "Total", "Group"]


def row_values(r):
    return (
        r,
        (r * 1.37) % 10000,
        40000 + r % 5000,
        (r % 86400) / 86400.0,
        (r % 1000) / 1000.0,
        "Item %d" % (r % 5000),
        ("Note for row %d" % r) if r % 2 else None,
        r / 7.0,
        r * 1000,
        CATEGORIES[r % 10],
    )


def column_letters(index):
    """The letters of the 0-based column `index`: A, ..., Z, AA, ..."""
    letters = ""
    index += 1
    while index:
        index, rest = divmod(index - 1, 26)
        letters = chr(65 + rest) + letters
    return letters


def write_xlsx(path, rows, columns=10):
    if columns % 10 or columns <= 0:
        raise SystemExit("make_bench_workbooks.py: COLUMNS must be a multiple of 10")
    groups = columns // 10
    letters = [column_letters(j) for j in range(columns)]
    strings = {}

    def sst(text):
        index = strings.get(text)
        if index is None:
            index = strings[text] = len(strings)
        return index

    # (style, shared string) of each of a group's ten columns.
    kinds = ((None, False), (1, False), (2, False), (3, False), (4, False), (None, True),
             (None, True), (None, False), (5, False), (None, True))

    def sheet_xml():
        yield ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
               '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
               '<sheetData>')
        names = [name if g == 0 else "%s %d" % (name, g + 1) for g in range(groups)
                 for name in HEADER]
        header = "".join('<c r="%s1" t="s"><v>%d</v></c>' % (letters[j], sst(name))
                         for j, name in enumerate(names))
        yield '<row r="1">%s</row>' % header
        chunk = []
        for r in range(2, rows + 1):
            cells = []
            for g in range(groups):
                values = row_values(r + g * 7919)
                for k, value in enumerate(values):
                    if value is None:
                        continue
                    ref = "%s%d" % (letters[g * 10 + k], r)
                    style, shared = kinds[k]
                    if shared:
                        cells.append('<c r="%s" t="s"><v>%d</v></c>' % (ref, sst(value)))
                    elif style is None:
                        cells.append('<c r="%s"><v>%r</v></c>' % (ref, value))
                    else:
                        cells.append('<c r="%s" s="%d"><v>%r</v></c>' % (ref, style, value))
            chunk.append('<row r="%d">%s</row>' % (r, "".join(cells)))
            if len(chunk) == 10000:
                yield "".join(chunk)
                chunk = []
        yield "".join(chunk)
        yield "</sheetData></worksheet>"

    def escape(text):
        return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")

    ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
    content_types = (
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
        '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>')
    workbook = ('<?xml version="1.0" encoding="UTF-8"?><workbook %s xmlns:r="%s">'
                '<sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>'
                % (ns, DOC_REL))
    styles = ('<?xml version="1.0" encoding="UTF-8"?><styleSheet %s>'
              '<numFmts count="2"><numFmt numFmtId="164" formatCode="yyyy-mm-dd"/>'
              '<numFmt numFmtId="165" formatCode="0.0%%"/></numFmts>'
              '<cellXfs count="6"><xf numFmtId="0"/><xf numFmtId="2" applyNumberFormat="1"/>'
              '<xf numFmtId="164" applyNumberFormat="1"/><xf numFmtId="21" applyNumberFormat="1"/>'
              '<xf numFmtId="165" applyNumberFormat="1"/><xf numFmtId="3" applyNumberFormat="1"/>'
              '</cellXfs></styleSheet>' % ns)

    def shared_strings():
        ordered = sorted(strings, key=strings.get)
        return ('<?xml version="1.0" encoding="UTF-8"?><sst %s count="%d" uniqueCount="%d">%s</sst>'
                % (ns, len(ordered), len(ordered),
                   "".join("<si><t>%s</t></si>" % escape(s) for s in ordered)))

    write_package(path, "xml", content_types, workbook, styles,
                  (piece.encode("utf-8") for piece in sheet_xml()), shared_strings)


DOC_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def write_package(path, ext, content_types, workbook, styles, sheet_pieces, shared_strings):
    """A one-sheet package whose parts end in `ext`: the sheet streamed from `sheet_pieces`,
    then the shared strings `shared_strings()` gives once the sheet has collected them.
    `content_types` holds the package's type entries besides the one for relationships."""
    rel_ns = 'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"'
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        def add(name, data):
            z.writestr(zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0)), data,
                       compress_type=zipfile.ZIP_DEFLATED)
        add("[Content_Types].xml",
            '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            + content_types + '</Types>')
        add("_rels/.rels",
            '<?xml version="1.0" encoding="UTF-8"?><Relationships %s>'
            '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.%s"/>'
            '</Relationships>' % (rel_ns, DOC_REL, ext))
        add("xl/workbook.%s" % ext, workbook)
        add("xl/_rels/workbook.%s.rels" % ext,
            '<?xml version="1.0" encoding="UTF-8"?><Relationships %s>'
            '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.%s"/>'
            '<Relationship Id="rId2" Type="%s/styles" Target="styles.%s"/>'
            '<Relationship Id="rId3" Type="%s/sharedStrings" Target="sharedStrings.%s"/>'
            '</Relationships>' % (rel_ns, DOC_REL, ext, DOC_REL, ext, DOC_REL, ext))
        add("xl/styles.%s" % ext, styles)
        info = zipfile.ZipInfo("xl/worksheets/sheet1.%s" % ext, (2020, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        with z.open(info, "w", force_zip64=True) as out:
            for piece in sheet_pieces:
                out.write(piece)
        add("xl/sharedStrings.%s" % ext, shared_strings())

def record(kind, body=b""):
    """One .xlsb record: type and size in 7-bit groups, low first, high bit = more."""
    head = bytearray([kind & 0x7F | (0x80 if kind > 0x7F else 0)])
    if kind > 0x7F:
        head.append(kind >> 7)
    size = len(body)
    while True:
        byte = size & 0x7F
        size >>= 7
        head.append(byte | (0x80 if size else 0))
        if not size:
            break
    return bytes(head) + body


def wide(text):
    data = text.encode("utf-16-le")
    return struct.pack("<I", len(data) // 2) + data


def write_xlsb(path, rows):
    """The same cells as write_xlsx, with the records Excel uses for them: RK where the value
    fits one, a double otherwise, shared strings."""
    strings = {}

    def sst(text):
        index = strings.get(text)
        if index is None:
            index = strings[text] = len(strings)
        return index

    def number(column, value, style):
        cell = struct.pack("<II", column, style)
        if isinstance(value, int) and -(1 << 29) <= value < (1 << 29):
            return record(2, cell + struct.pack("<I", ((value << 2) | 2) & 0xFFFFFFFF))
        return record(5, cell + struct.pack("<d", value))

    def shared(column, text):
        return record(7, struct.pack("<III", column, 0, sst(text)))

    def row_header(r):
        # row, style, height, flags (3 bytes), one column span
        return record(0, struct.pack("<IIH", r - 1, 0, 300) + b"\0\0\0" +
                      struct.pack("<III", 1, 0, 9))

    def sheet_bin():
        yield record(129) + record(148, struct.pack("<IIII", 0, rows - 1, 0, 9)) + record(145)
        yield row_header(1) + b"".join(shared(j, name) for j, name in enumerate(HEADER))
        chunk = []
        styles = (0, 1, 2, 3, 4, None, None, 0, 5, None)
        for r in range(2, rows + 1):
            parts = [row_header(r)]
            for j, value in enumerate(row_values(r)):
                if value is None:
                    continue
                parts.append(shared(j, value) if styles[j] is None else number(j, value, styles[j]))
            chunk.append(b"".join(parts))
            if len(chunk) == 10000:
                yield b"".join(chunk)
                chunk = []
        yield b"".join(chunk)
        yield record(146) + record(130)

    def styles_bin():
        formats = [(164, "yyyy-mm-dd"), (165, "0.0%")]
        cell_formats = [0, 2, 164, 21, 165, 3]
        out = record(278) + record(615, struct.pack("<I", len(formats)))
        out += b"".join(record(44, struct.pack("<H", i) + wide(code)) for i, code in formats)
        out += record(616)
        out += record(626, struct.pack("<I", 1)) + record(47, struct.pack("<HH", 0xFFFF, 0) + bytes(12))
        out += record(627) + record(617, struct.pack("<I", len(cell_formats)))
        out += b"".join(record(47, struct.pack("<HH", 0, f) + bytes(12)) for f in cell_formats)
        return out + record(618) + record(279)

    content_types = (
        '<Default Extension="bin" ContentType="application/vnd.ms-excel.sheet.binary.macroEnabled.main"/>'
        '<Override PartName="/xl/worksheets/sheet1.bin" ContentType="application/vnd.ms-excel.worksheet"/>'
        '<Override PartName="/xl/styles.bin" ContentType="application/vnd.ms-excel.styles"/>'
        '<Override PartName="/xl/sharedStrings.bin" ContentType="application/vnd.ms-excel.sharedStrings"/>')
    workbook = (record(131) + record(153, struct.pack("<II", 0, 0) + wide("")) + record(143) +
                record(156, struct.pack("<II", 0, 1) + wide("rId1") + wide("Data")) +
                record(144) + record(132))

    def shared_strings():
        ordered = sorted(strings, key=strings.get)
        return (record(159, struct.pack("<II", len(ordered), len(ordered))) +
                b"".join(record(19, b"\0" + wide(text)) for text in ordered) + record(160))

    write_package(path, "bin", content_types, workbook, styles_bin(), sheet_bin(),
                  shared_strings)

def write_xls(path, rows):
    import xlwt
    book = xlwt.Workbook()
    sheet = book.add_sheet("Data")
    styles = [xlwt.easyxf(num_format_str=code) for code in
              ("General", "0.00", "yyyy-mm-dd", "h:mm:ss", "0.0%", "General", "General",
               "General", "#,##0", "General")]
    for j, name in enumerate(["Id", "Amount", "Date", "Time", "Share", "Item", "Note",
                              "Ratio", "Total", "Group"]):
        sheet.write(0, j, name)
    for r in range(2, rows + 1):
        row = sheet.row(r - 1)
        for j, value in enumerate(row_values(r)):
            if value is not None:
                row.write(j, value, styles[j])
        if r % 1000 == 0:
            sheet.flush_row_data()
    book.save(path)


if __name__ == "__main__":
    kind, out, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if len(sys.argv) > 4:
        if kind != "xlsx":
            raise SystemExit("make_bench_workbooks.py: only the .xlsx takes COLUMNS")
        write_xlsx(out, count, int(sys.argv[4]))
    else:
        {"xlsx": write_xlsx, "xlsb": write_xlsb, "xls": write_xls}[kind](out, count)
