#!/usr/bin/python3
"""Makes the workbooks of the quarrix-cli convert tests (run from any folder; writes beside
this script). Needs python3-openpyxl.

cli_texts.xlsx      People: texts that a script must carry unchanged (backslashes, quotes,
                    four-byte characters, leading zeros) and formatted numbers; Empty: no cell;
                    Chart: a chart sheet; Totals: a second small worksheet.
cli_long_row.xlsx   Notes: row 4 holds two 12,000-character texts, so that its INSERT exceeds a
                    16 KiB max_allowed_packet while every other row fits; Small: two rows.
"""
import datetime
import os

from openpyxl import Workbook
from openpyxl.chart import BarChart, Reference

HERE = os.path.dirname(os.path.abspath(__file__))


def texts_workbook():
    book = Workbook()
    people = book.active
    people.title = "People"
    people.append(["Name", "Path", "Amount", "Share", "Joined", "Code"])
    rows = [
        ["O'Brien", "C:\\new\\table", 1234.5, 0.125, datetime.date(2024, 3, 1), "00123"],
        ["Zoë 😀", "ends with backslash\\", 0, 1, datetime.date(1999, 12, 31), "007"],
        ["say \"cheese\"", "back`tick; DROP TABLE x; --", -42.25, 0.5, None, "0"],
        ["  padded  ", "漢字", None, None, None, None],
    ]
    for row in rows:
        people.append(row)
    for row in people.iter_rows(min_row=2):
        row[2].number_format = "#,##0.00"
        row[3].number_format = "0.0%"
        row[4].number_format = "yyyy-mm-dd"
        row[5].number_format = "@"
    book.create_sheet("Empty")
    chart_data = book.create_sheet("Totals")
    chart_data.append(["Region", "Total"])
    chart_data.append(["North", 10])
    chart_data.append(["South", 20])
    chart = BarChart()
    chart.add_data(Reference(chart_data, min_col=2, min_row=1, max_row=3), titles_from_data=True)
    book.create_chartsheet("Chart", 2).add_chart(chart)
    book.save(os.path.join(HERE, "cli_texts.xlsx"))


def long_row_workbook():
    book = Workbook()
    notes = book.active
    notes.title = "Notes"
    notes.append(["Id", "Text", "More"])
    notes.append([1, "short", "a"])
    notes.append([2, "short", "b"])
    notes.append([3, "x" * 12000, "y" * 12000])
    notes.append([4, "short", "d"])
    small = book.create_sheet("Small")
    small.append(["Key", "Value"])
    small.append(["a", 1])
    small.append(["b", 2])
    book.save(os.path.join(HERE, "cli_long_row.xlsx"))


texts_workbook()
long_row_workbook()
