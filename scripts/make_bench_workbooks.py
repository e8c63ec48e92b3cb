#!/usr/bin/python3
"""Writes the benchmark workbooks: ROWS rows x 10 columns of mixed content.

    make_bench_workbooks.py xlsx OUT ROWS     raw Office Open XML, written directly
    make_bench_workbooks.py xls OUT ROWS      Excel 97-2003 through python3-xlwt

Columns: A integer, B decimal "0.00", C date "yyyy-mm-dd", D time "h:mm:ss", E percentage
"0.0%", F repeated text, G unique text on odd rows and empty on even rows, H General
decimal, I integer "#,##0", J one of ten categories.
"""
import sys
import zipfile

CATEGORIES = ["Category %d" % i for i in range(10)]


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


def write_xlsx(path, rows):
    strings = {}

    def sst(text):
        index = strings.get(text)
        if index is None:
            index = strings[text] = len(strings)
        return index

    def sheet_xml():
        yield ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
               '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
               '<sheetData>')
        header = "".join('<c r="%s1" t="s"><v>%d</v></c>' % (chr(65 + j), sst(name))
                         for j, name in enumerate(["Id", "Amount", "Date", "Time", "Share",
                                                   "Item", "Note", "Ratio", "Total", "Group"]))
        yield '<row r="1">%s</row>' % header
        chunk = []
        for r in range(2, rows + 1):
            a, b, c, d, e, f, g, h, i, j = row_values(r)
            cells = ['<c r="A%d"><v>%d</v></c>' % (r, a),
                     '<c r="B%d" s="1"><v>%r</v></c>' % (r, b),
                     '<c r="C%d" s="2"><v>%d</v></c>' % (r, c),
                     '<c r="D%d" s="3"><v>%r</v></c>' % (r, d),
                     '<c r="E%d" s="4"><v>%r</v></c>' % (r, e),
                     '<c r="F%d" t="s"><v>%d</v></c>' % (r, sst(f))]
            if g is not None:
                cells.append('<c r="G%d" t="s"><v>%d</v></c>' % (r, sst(g)))
            cells += ['<c r="H%d"><v>%r</v></c>' % (r, h),
                      '<c r="I%d" s="5"><v>%d</v></c>' % (r, i),
                      '<c r="J%d" t="s"><v>%d</v></c>' % (r, sst(j))]
            chunk.append('<row r="%d">%s</row>' % (r, "".join(cells)))
            if len(chunk) == 10000:
                yield "".join(chunk)
                chunk = []
        yield "".join(chunk)
        yield "</sheetData></worksheet>"

    def escape(text):
        return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")

    ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
    rel_ns = 'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"'
    doc_rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        def add(name, text):
            z.writestr(zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0)), text,
                       compress_type=zipfile.ZIP_DEFLATED)
        add("[Content_Types].xml",
            '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
            '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
            '</Types>')
        add("_rels/.rels",
            '<?xml version="1.0" encoding="UTF-8"?><Relationships %s>'
            '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/>'
            '</Relationships>' % (rel_ns, doc_rel))
        add("xl/workbook.xml",
            '<?xml version="1.0" encoding="UTF-8"?><workbook %s xmlns:r="%s">'
            '<sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>'
            % (ns, doc_rel))
        add("xl/_rels/workbook.xml.rels",
            '<?xml version="1.0" encoding="UTF-8"?><Relationships %s>'
            '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
            '<Relationship Id="rId2" Type="%s/styles" Target="styles.xml"/>'
            '<Relationship Id="rId3" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
            '</Relationships>' % (rel_ns, doc_rel, doc_rel, doc_rel))
        add("xl/styles.xml",
            '<?xml version="1.0" encoding="UTF-8"?><styleSheet %s>'
            '<numFmts count="2"><numFmt numFmtId="164" formatCode="yyyy-mm-dd"/>'
            '<numFmt numFmtId="165" formatCode="0.0%%"/></numFmts>'
            '<cellXfs count="6"><xf numFmtId="0"/><xf numFmtId="2" applyNumberFormat="1"/>'
            '<xf numFmtId="164" applyNumberFormat="1"/><xf numFmtId="21" applyNumberFormat="1"/>'
            '<xf numFmtId="165" applyNumberFormat="1"/><xf numFmtId="3" applyNumberFormat="1"/>'
            '</cellXfs></styleSheet>' % ns)
        info = zipfile.ZipInfo("xl/worksheets/sheet1.xml", (2020, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        with z.open(info, "w", force_zip64=True) as out:
            for piece in sheet_xml():
                out.write(piece.encode("utf-8"))
        ordered = sorted(strings, key=strings.get)
        add("xl/sharedStrings.xml",
            '<?xml version="1.0" encoding="UTF-8"?><sst %s count="%d" uniqueCount="%d">%s</sst>'
            % (ns, len(ordered), len(ordered),
               "".join("<si><t>%s</t></si>" % escape(s) for s in ordered)))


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
    (write_xlsx if kind == "xlsx" else write_xls)(out, count)
