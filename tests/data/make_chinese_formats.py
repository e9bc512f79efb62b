#!/usr/bin/python3
"""Writes calc-chinese-formats.xlsx beside this script: sheet 替换信息 with one case per row, the
format code as text in column A and a value under that code in column B: Chinese numerals, locale
tags, dates and times. openpyxl writes the cells, then LibreOffice Calc opens the workbook and
saves it again, so that the file holds Calc's own styles part. Run with /usr/bin/python3
(python3-openpyxl) where soffice is installed."""

import datetime
import os
import shutil
import subprocess
import tempfile

import openpyxl

MOMENT = datetime.datetime(2021, 5, 1, 14, 5, 9)
CASES = [
    ("[DBNum1][$-804]General", 12345), ("[DBNum1][$-804]General", 10005), ("[DBNum1][$-804]General", 15),
    ("[DBNum1][$-804]General", 0), ("[DBNum1][$-804]General", -5), ("[DBNum1][$-804]General", 123.45),
    ("[DBNum2][$-804]General", 12345), ("[DBNum2][$-804]General", 12000), ("[DBNum2][$-804]General", 10005),
    ("[DBNum2][$-804]General", 100500), ("[DBNum2][$-804]General", 1e12), ("[DBNum2][$-804]0.00\"元\"", 12.5),
    ("[DBNum3][$-804]General", 12345), ("[DBNum1]General", 12),
    ("[$-804]0.00", 3000), ("[$¥-804]#,##0.00", 1234.5), ("[$-zh-CN]0.0", 12),
    ("yyyy\"年\"m\"月\"d\"日\"", MOMENT), ("[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", MOMENT),
    ("[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", datetime.datetime(2021, 12, 21)),
    ("[DBNum1][$-804]m\"月\"d\"日\"", MOMENT), ("[DBNum2][$-804]yyyy\"年\"m\"月\"d\"日\"", MOMENT),
    ("[$-804]aaaa", MOMENT), ("[$-804]aaa", MOMENT), ("aaaa", MOMENT), ("dddd", MOMENT), ("mmmm", MOMENT),
    ("[$-804]mmmm", MOMENT), ("[$-804]dddd", MOMENT), ("上午/下午h\"时\"mm\"分\"", MOMENT),
    ("h:mm AM/PM", MOMENT), ("[$-804]AM/PM h:mm", MOMENT), ("m/d/yy", MOMENT), ("yyyy-mm-dd hh:mm", MOMENT),
    ("yyyy/m/d;@", MOMENT), ("[h]:mm:ss", datetime.timedelta(days=1, hours=2, minutes=3, seconds=4)),
    ("[mm]:ss", datetime.timedelta(hours=1, seconds=5)), ("mm:ss.0", datetime.timedelta(minutes=3, seconds=4.25)),
    ("h:mm", datetime.time(12, 32)), ("[$-F800]dddd, mmmm dd, yyyy", MOMENT),
]


def main():
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "替换信息"
    sheet.cell(row=1, column=1, value="格式")
    sheet.cell(row=1, column=2, value="哦值哦")
    for row, (code, value) in enumerate(CASES, start=2):
        sheet.cell(row=row, column=1, value=code)
        sheet.cell(row=row, column=2, value=value).number_format = code
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "source", "calc-chinese-formats.xlsx")
        os.makedirs(os.path.dirname(source))
        book.save(source)
        subprocess.run(["soffice", "-env:UserInstallation=file://" + folder + "/profile", "--headless",
                        "--convert-to", "xlsx:Calc MS Excel 2007 XML", "--outdir", folder, source],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copy(os.path.join(folder, "calc-chinese-formats.xlsx"), os.path.join(here, "calc-chinese-formats.xlsx"))


if __name__ == "__main__":
    main()
