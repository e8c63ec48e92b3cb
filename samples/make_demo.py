#!/usr/bin/python3
"""Writes samples/demo.xlsx, the workbook that `./run demo` converts.

    /usr/bin/python3 samples/make_demo.py [OUT]      (default: demo.xlsx beside this script)

Sheets, in workbook order:
  Orders          42 orders: dates in "yyyy-mm-dd" and "d mmm yyyy", prices and amounts in
                  '"$"#,##0.00', discounts in "0.0%", an empty ship date for open orders
  Customers       12 customers: names in Latin with accents, Greek, Cyrillic, Japanese, Arabic;
                  postcodes with leading zeros (as text, or as numbers shown through "00000");
                  credit limits in '[$€-407] #,##0.00'; notes with emoji
  Amounts chart   a chart sheet: a bar chart of the order amounts
  Notes           an empty worksheet

Every value comes from the tables below, so the file is the same on every run: amounts are
stored as plain values (openpyxl writes no cached results for formulas), the document
properties carry a fixed date, and the ZIP is rewritten with fixed timestamps.
Needs Debian's python3-openpyxl.
"""
import datetime
import pathlib
import sys
import zipfile

import openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.styles import Font

FIXED_DATETIME = datetime.datetime(2024, 1, 1, 0, 0, 0)
FIXED_ZIP_TIME = (2024, 1, 1, 0, 0, 0)

DATE_FORMAT = "yyyy-mm-dd"
LONG_DATE_FORMAT = "d mmm yyyy"
DOLLARS = '"$"#,##0.00'
EUROS = "[$€-407] #,##0.00"
PERCENT = "0.0%"
ZIP_CODE = "00000"

# (id, name, postcode, city, country, credit limit in euros, note). A postcode given as an int
# is stored as a number shown through "00000", the way a US or German ZIP column often is; a
# str is stored as text.
CUSTOMERS = [
    ("C001", "Boston Harbor Supply Co.", 2110, "Boston", "United States", 25000, ""),
    ("C002", "Dresdner Feinkost GmbH", 1067, "Dresden", "Germany", 18000, "Invoices in German"),
    ("C003", "Café Éclair Société", "75008", "Paris", "France", 12500, "Closed in August ☀"),
    ("C004", "Ελληνικά Τρόφιμα Α.Ε.", "105 57", "Αθήνα", "Greece", 9000, ""),
    ("C005", "ООО «Северный ветер»", "101000", "Москва", "Russia", 15000, "Pays by wire"),
    ("C006", "株式会社さくら商事", "100-0005", "東京都千代田区", "Japan", 30000, "桜 🌸 season rush"),
    ("C007", "شركة النخيل للتجارة", "11511", "القاهرة", "Egypt", 7500, "Ships via Alexandria"),
    ("C008", "Łódzkie Smaki Sp. z o.o.", "90-001", "Łódź", "Poland", 6000, ""),
    ("C009", "São Paulo Distribuidora Ltda", "01310-100", "São Paulo", "Brazil", 11000, "VIP ⭐"),
    ("C010", "Søren & Åse ApS", "1050", "København", "Denmark", 8000, ""),
    ("C011", "New England Pantry", 3101, "Manchester", "United States", 5000, "Prefers email 📧"),
    ("C012", "Nordwind Handel KG", 8056, "Zwickau", "Germany", 4000, "New customer 📦"),
]

# (product, unit price in dollars)
PRODUCTS = [
    ("Olive oil, 1 l", 12.40),
    ("Green tea, 100 bags", 6.95),
    ("Dark chocolate 70%", 3.25),
    ("Espresso beans, 1 kg", 18.90),
    ("Basmati rice, 5 kg", 14.75),
    ("Maple syrup, 500 ml", 9.60),
    ("Sea salt flakes", 4.10),
    ("Saffron, 2 g", 1249.00),
]

DISCOUNTS = [0.0, 0.0, 0.05, 0.10, 0.0, 0.125, 0.0, 0.15, 0.025]

FIRST_ORDER = 10401
FIRST_DATE = datetime.date(2024, 3, 4)
ORDER_COUNT = 42
OPEN_ORDERS = 4  # the newest orders have no ship date yet

ORDER_HEADER = ["Order No", "Order Date", "Customer ID", "Product", "Quantity", "Unit Price",
                "Discount", "Amount", "Ship Date"]
CUSTOMER_HEADER = ["Customer ID", "Name", "Postcode", "City", "Country", "Credit Limit", "Note"]


def orders():
    """The order rows, each a list of (value, number format); a step pattern over the tables
    above stands in for randomness so that the file never changes."""
    rows = []
    for i in range(ORDER_COUNT):
        product, price = PRODUCTS[(i * 5 + 3) % len(PRODUCTS)]
        quantity = 1 + (i * 13) % 24 if product != "Saffron, 2 g" else 1 + i % 3
        discount = DISCOUNTS[i % len(DISCOUNTS)]
        ordered = FIRST_DATE + datetime.timedelta(days=i * 2 + i % 3)
        shipped = None if i >= ORDER_COUNT - OPEN_ORDERS else ordered + datetime.timedelta(days=1 + i % 4)
        customer = CUSTOMERS[(i * 7) % len(CUSTOMERS)][0]
        # Rounded to the cent, so the stored double is the nearest to a two-decimal amount and
        # no renderer has a half cent to round.
        amount = round(quantity * price * (1 - discount), 2)
        rows.append([
            (FIRST_ORDER + i, "General"),
            (ordered, DATE_FORMAT),
            (customer, "General"),
            (product, "General"),
            (quantity, "General"),
            (price, DOLLARS),
            (discount, PERCENT),
            (amount, DOLLARS),
            (shipped, LONG_DATE_FORMAT),
        ])
    return rows


def customers():
    rows = []
    for cid, name, postcode, city, country, limit, note in CUSTOMERS:
        rows.append([
            (cid, "General"),
            (name, "General"),
            (postcode, ZIP_CODE if isinstance(postcode, int) else "@"),
            (city, "General"),
            (country, "General"),
            (limit, EUROS),
            (note or None, "General"),
        ])
    return rows


def fill(worksheet, header, rows, widths):
    worksheet.append(header)
    for cell in worksheet[1]:
        cell.font = Font(bold=True)
    for r, row in enumerate(rows, start=2):
        for c, (value, code) in enumerate(row, start=1):
            if value is None:
                continue
            cell = worksheet.cell(row=r, column=c, value=value)
            cell.number_format = code
    for letter, width in zip("ABCDEFGHIJ", widths):
        worksheet.column_dimensions[letter].width = width
    worksheet.freeze_panes = "A2"


def build():
    workbook = openpyxl.Workbook()
    order_sheet = workbook.active
    order_sheet.title = "Orders"
    fill(order_sheet, ORDER_HEADER, orders(), [10, 12, 12, 22, 9, 12, 9, 12, 13])

    customer_sheet = workbook.create_sheet("Customers")
    fill(customer_sheet, CUSTOMER_HEADER, customers(), [12, 30, 11, 16, 15, 14, 22])

    chart = BarChart()
    chart.title = "Order amounts"
    chart.y_axis.title = "Amount ($)"
    chart.x_axis.title = "Order No"
    last = ORDER_COUNT + 1
    chart.add_data(Reference(order_sheet, min_col=8, min_row=1, max_row=last), titles_from_data=True)
    chart.set_categories(Reference(order_sheet, min_col=1, min_row=2, max_row=last))
    chart_sheet = workbook.create_chartsheet("Amounts chart")
    chart_sheet.add_chart(chart)

    workbook.create_sheet("Notes")

    props = workbook.properties
    props.created = FIXED_DATETIME
    props.modified = FIXED_DATETIME
    props.creator = "Quarrix samples"
    props.lastModifiedBy = "Quarrix samples"
    props.title = "Quarrix demo workbook"
    return workbook


def normalize_zip(path):
    """Rewrites the ZIP with fixed timestamps, keeping every part's content and order: openpyxl
    stamps each part with the time of saving."""
    with zipfile.ZipFile(path) as archive:
        parts = [(info.filename, archive.read(info.filename)) for info in archive.infolist()]
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in parts:
            info = zipfile.ZipInfo(name, FIXED_ZIP_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            archive.writestr(info, data)


def main(argv):
    if len(argv) > 2:
        sys.exit(__doc__)
    out = pathlib.Path(argv[1]) if len(argv) == 2 else pathlib.Path(__file__).with_name("demo.xlsx")
    temporary = out.with_name(out.name + ".tmp")
    build().save(temporary)
    normalize_zip(temporary)
    temporary.replace(out)
    print(f"wrote {out}")


if __name__ == "__main__":
    main(sys.argv)
