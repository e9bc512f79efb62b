#!/usr/bin/python3
"""Writes openpyxl-number-formats.xlsx beside this script: sheet 替换信息, one column per number
format code (the code itself is the column's key in row 1), one row per value, so that every
code meets positive, negative, zero, large, small and rounding-edge values. Built-in codes are
stored by openpyxl under their built-in ids without a numFmt element. Run with /usr/bin/python3
(python3-openpyxl)."""

import datetime
import os

import openpyxl

CODES = [
    # General and the built-in ids 1-4, 9-13, 37-40, 48 and 49 (openpyxl's codes for 37-40)
    "General", "0", "0.00", "#,##0", "#,##0.00", "0%", "0.00%", "0.00E+00", "# ?/?", "# ??/??",
    "#,##0_);(#,##0)", "#,##0_);[Red](#,##0)", "#,##0.00_);(#,##0.00)", "#,##0.00_);[Red](#,##0.00)",
    "##0.0E+0", "@",
    # the ECMA-376 codes of 37 and 40, declared
    "#,##0 ;(#,##0)", "#,##0.00;[Red](#,##0.00)",
    # decimals, placeholders, grouping and scaling
    "0.0%", "0.0E-0", "00.00E+00", "#0.0E+00", "0.000E+00", "0E+0", "0.0??", "???.???", "#.##", "0.##",
    "0.0#", "#", "00000", "000-0000", "0,000", "000,000.00", "## ##0", ".000", "#,###", "#,##0,",
    "#,##0.0,,\"M\"", "#,##0.0,", "0.0,,",
    # currency, literal text, escapes, padding and fill characters
    "\"¥\"#,##0.00", "0.00\"元\"", "\\¥0.00", "[$¥-804]#,##0.00", "[$-409]0.00", "\"合计：\"0.00",
    "0 \"度\"", "$#,##0", "0.00\\%", "\"%\"0", "#,##0.00_);(#,##0.00)", "_-* #,##0.00_-", "* #,##0",
    "0.0*-", "0.00 ;-0.00 ", "#,##0.00_ ;[Red]\\-#,##0.00\\ ", "0_);[Red](0)",
    # sections and colours
    "[Red]0.00", "0.00;[Red]0.00", "0.00;-0.00;\"零\"", "0;(0);\"-\"", "0.00;;", "0;-0;;@",
    "[Blue]#,##0;[Red]-#,##0;[Green]0", "0.00;-0.00;0;\"文本\"@", "#,##0.00;-#,##0.00;\"-\"",
    "0.0%;-0.0%", "0.00E+00;(0.00E+00)", "0.00;\"neg\"", "[Red]0;[Blue]0;[Green]\"z\"",
    "\"TRUE\";\"TRUE\";\"FALSE\"", "General;-General", "\"¥\"General",
    # conditions
    "[<100]0.0;#,##0", "[>=1000]#,##0,\"K\";0", "[<0]\"负\"0;[>0]\"正\"0;\"零\"", "[<=-10]0;0.0",
    "[>=1000000]0.0,,\"M\";[>=1000]0.0,\"K\";0", "[<-100]0;[<0]0.0;0.00", "[>=100]0;[>=10]0.0;0.00",
    "[=0]\"零\";0.00", "[<0]0;0", "[<=0]\"n\"0;0.0", "[<5]0;0.0", "[>=0]0;0.0",
    "[<=9999999]###-####;(###) ###-####",
    # fractions
    "?/8", "0 ?/4", "?/??", "#/10", "# ?/?;(# ?/?)",
]

VALUES = [
    1234.5678, -1234.5678, 0, 0.5, -0.5, 1.005, 2.675, -0.4, -0.001, 0.1 + 0.2, 12.5, 3000, 5,
    2000000, -150, 1 / 3, -2 / 3, 0.05, 0.001, 0.000123456, 1e-7, 1.5e-9, 1e-10, 99999.995,
    999999.9, -1234567.891, 12345678901, 123456789012, 1234567890.12345, 1e15,
    1.2345678901234567e20, 1e100,
]


def main():
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "替换信息"
    for column, code in enumerate(CODES, start=1):
        sheet.cell(row=1, column=column, value=code)
        for row, value in enumerate(VALUES, start=2):
            sheet.cell(row=row, column=column, value=value).number_format = code
    # The same bytes from one run to the next, but for the zip's own times.
    moment = datetime.datetime(2024, 1, 1)
    book.properties.created = moment
    book.properties.modified = moment
    book.properties.creator = "fixture"
    book.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "openpyxl-number-formats.xlsx"))


if __name__ == "__main__":
    main()
