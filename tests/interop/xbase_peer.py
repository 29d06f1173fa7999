#!/usr/bin/python3
"""The other side of the interop tests: reads and writes xBase tables with python3-dbf.

  xbase_peer.py dump TABLE.dbf      every record (deleted ones included) as CSV on standard output
  xbase_peer.py write FOLDER TABLES makes the tables described by the JSON file TABLES in FOLDER

The CSV is the one `wrenlow-tool dump --deleted` writes: a first column _DELETED ("*" or empty), the field
names in table order, character fields without trailing blanks, numbers as plain integers, logical fields
as T/F/empty, memo fields as their whole text; fields with a comma, double quote, CR or LF are quoted;
rows end in CR LF; UTF-8.

TABLES: {"tables": [{"name": "individuals", "fields": "ID_NUM N(12,0); F_NAME C(28); ...",
                   "records": [[1, "Zoë", true, "memo"], ...], "deleted": [0, 3],
                   "memo_size": 64}]}   (memo_size: the memo file's block size, default 128)
"""
import json
import os
import sys

import dbf


def csv_field(text):
    if any(c in text for c in ',"\r\n'):
        return '"' + text.replace('"', '""') + '"'
    return text


def render(value, ftype):
    if value is None:
        return ''
    if ftype == 'L':
        return 'T' if value else 'F'
    if ftype in ('N', 'F', 'I', 'B', 'Y'):
        if isinstance(value, float) and value.is_integer():
            value = int(value)
        return str(value)
    if ftype == 'C':
        return value.rstrip(' ')
    return str(value)


def dump(path):
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    try:
        names = table.field_names
        types = [chr(table.field_info(n)[0]) for n in names]
        out = [','.join(['_DELETED'] + [n.upper() for n in names])]
        for rec in table:
            row = ['*' if dbf.is_deleted(rec) else '']
            for n, t in zip(names, types):
                row.append(csv_field(render(rec[n], t)))
            out.append(','.join(row))
    finally:
        table.close()
    sys.stdout.buffer.write(('\r\n'.join(out) + '\r\n').encode('utf-8'))


def write(folder, tables_path):
    with open(tables_path, encoding='utf-8') as f:
        described = json.load(f)
    for t in described['tables']:
        path = os.path.join(folder, t['name'])
        table = dbf.Table(path, t['fields'], dbf_type='vfp', codepage='cp1252',
                          memo_size=t.get('memo_size', 128))
        table.open(dbf.READ_WRITE)
        try:
            for values in t['records']:
                table.append(tuple(values))
            for i in t.get('deleted', []):
                dbf.delete(table[i])
        finally:
            table.close()


def main(argv):
    if len(argv) >= 3 and argv[1] == 'dump':
        dump(argv[2])
    elif len(argv) >= 4 and argv[1] == 'write':
        write(argv[2], argv[3])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
