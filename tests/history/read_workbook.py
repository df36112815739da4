"""Prints a workbook as one JSON object, as the export tests compare it:
the sheet names, every row's values (null for an empty cell), the data types and number formats
of the cells that hold a value, and the columns given a width."""
import json
import sys

import openpyxl

workbook = openpyxl.load_workbook(sys.argv[1])
sheet = workbook.worksheets[0]
rows, types, formats = [], set(), set()
for row in sheet.iter_rows():
    rows.append([cell.value for cell in row])
    for cell in row:
        if cell.value is not None:
            types.add(cell.data_type)
            formats.add(cell.number_format)
print(json.dumps({
    "sheets": workbook.sheetnames,
    "rows": rows,
    "types": sorted(types),
    "numberFormats": sorted(formats),
    "widths": [key for key, dimension in sheet.column_dimensions.items() if dimension.customWidth],
}, ensure_ascii=False))
