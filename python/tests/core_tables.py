"""The rows of the core module's keyword table that each library area adds:
every core_table_<area>.py beside this file holds a list ROWS of
(dotted name, keyword names, defaults by name)."""

import importlib
import pathlib


def area_rows():
    rows = []
    for path in sorted(pathlib.Path(__file__).parent.glob("core_table_*.py")):
        rows += importlib.import_module(path.stem).ROWS
    return rows
