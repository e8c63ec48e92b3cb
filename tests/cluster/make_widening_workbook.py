#!/usr/bin/python3
"""Writes OUT.xlsx, one worksheet "Widened" of ROWS rows (the header row included) whose table
must change after its first rows were sent: three headed columns of short texts, a value of
300 characters in column B at row ROWS/2 (beyond what Varchar(255) holds), and a cell in
column E, past the headers, at row 3*ROWS/4.

    make_widening_workbook.py OUT ROWS
"""
import sys
import zipfile
from xml.sax.saxutils import escape


def cell(ref, text):
    return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, escape(text))


def main():
    out, rows = sys.argv[1], int(sys.argv[2])
    long_row, wide_row = rows // 2, rows * 3 // 4
    parts = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
             '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
             '<sheetData>',
             '<row r="1">%s%s%s</row>' % (cell("A1", "Name"), cell("B1", "Note"), cell("C1", "Code"))]
    for r in range(2, rows + 1):
        note = ("long " * 60) if r == long_row else "note %d" % r
        cells = cell("A%d" % r, "name %d" % r) + cell("B%d" % r, note) + cell("C%d" % r, "c%d" % (r % 97))
        if r == wide_row:
            cells += cell("E%d" % r, "past the headers")
        parts.append('<row r="%d">%s</row>' % (r, cells))
    parts.append('</sheetData></worksheet>')
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
                   '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
                   '</Types>')
        z.writestr("_rels/.rels",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
                   '</Relationships>')
        z.writestr("xl/workbook.xml",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                   '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                   'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
                   '<sheets><sheet name="Widened" sheetId="1" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
                   '</Relationships>')
        z.writestr("xl/worksheets/sheet1.xml", "".join(parts))


if __name__ == "__main__":
    main()
