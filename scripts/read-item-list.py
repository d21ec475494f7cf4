#!/usr/bin/python3
"""Reads a program's tables through the accessibility bus (AT-SPI), as a screen reader does.

    read-item-list.py PROGRAM [ROWS] [--select ROW]

Finds the running program PROGRAM on the bus, and prints for each table in its windows: its
name, its counts, its column headers, its first ROWS rows (3 unless told) and its selected
rows. With --select it then selects that row of the first table as a tool does and prints the
focus and selection events the program sends. Exits 1 when the program or a table is not found
within 20 seconds.
"""
import sys
import time

import pyatspi
from gi.repository import GLib


def find_program(name, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for program in pyatspi.Registry.getDesktop(0):
            if program is not None and program.name == name:
                return program
        time.sleep(0.25)
    return None


def tables_in(node, depth=0):
    """The tables under the node; a table's own cells are not walked (a million rows)."""
    if node is None or depth > 40:
        return []
    if node.getRole() == pyatspi.ROLE_TABLE:
        return [node]
    found = []
    for i in range(node.childCount):
        found += tables_in(node.getChildAtIndex(i), depth + 1)
    return found


def row_of(cell):
    """The row of a cell of a table whose children are its header cells, then row by row."""
    table = cell.parent.queryTable()
    return cell.getIndexInParent() // table.nColumns - 1


def select_and_listen(node, row):
    """Selects the row as a tool does; prints the events heard, in order."""
    heard = []

    def hear(event):
        if event.type.startswith("focus") or event.detail1 == 1:
            kind = "foco" if "focus" in event.type else "seleccionada"
        else:
            kind = "deseleccionada"
        heard.append("%s: fila %d (%s)" % (kind, row_of(event.source), event.source.name))

    events = ["focus:", "object:state-changed:selected"]
    pyatspi.Registry.registerEventListener(hear, *events)

    # The program sends events only once it knows of a listener: select a moment later.
    def select():
        node.queryTable().addRowSelection(row)
        return False

    started = time.monotonic()

    def stop_when_heard():
        # Focus, the row that joined and the one that left; or what came within 10 seconds.
        if len(heard) >= 3 or time.monotonic() - started > 10:
            pyatspi.Registry.stop()
            return False
        return True

    GLib.timeout_add(1500, select)
    GLib.timeout_add(200, stop_when_heard)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(hear, *events)
    for line in heard:
        print("evento " + line)
    print("filas seleccionadas: " + ", ".join(
        str(r) for r in node.queryTable().getSelectedRows()))


def main():
    args = sys.argv[1:]
    select = None
    if "--select" in args:
        at = args.index("--select")
        select = int(args[at + 1])
        del args[at:at + 2]
    if not args:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    rows_wanted = int(args[1]) if len(args) > 1 else 3
    program = find_program(args[0], 20)
    if program is None:
        print("programa no encontrado en el bus: " + args[0])
        return 1
    tables = []
    end = time.monotonic() + 20
    while not tables and time.monotonic() < end:
        tables = tables_in(program)
        if not tables:
            time.sleep(0.25)
    if not tables:
        print("ninguna tabla en " + args[0])
        return 1
    for node in tables:
        table = node.queryTable()
        columns = table.nColumns
        print("tabla: %s (%d filas, %d columnas, %d hijos)"
              % (node.name, table.nRows, columns, node.childCount))
        headers = []
        for column in range(columns):
            header = table.getColumnHeader(column)
            headers.append(header.name if header is not None else "")
        print("encabezados: " + " | ".join(headers))
        print("descripciones: " + " | ".join(
            table.getColumnDescription(column) for column in range(columns)))
        for row in range(min(rows_wanted, table.nRows)):
            cells = [table.getAccessibleAt(row, column) for column in range(columns)]
            print("fila %d: %s" % (row, " | ".join(c.name if c else "" for c in cells)))
        print("filas seleccionadas: " + ", ".join(str(r) for r in table.getSelectedRows()))
    if select is not None:
        select_and_listen(tables[0], select)
    return 0


if __name__ == "__main__":
    sys.exit(main())
