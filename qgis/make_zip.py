"""Zips the plugin's files as QGIS's "Install from ZIP" takes them, the same
bytes at every build: the members in the order given, each with one fixed
time and mode, deflated.
    make_zip.py ZIP BASE MEMBER..."""

import sys
import zipfile

zip_path, base, members = sys.argv[1], sys.argv[2], sys.argv[3:]
with zipfile.ZipFile(zip_path, 'w') as archive:
    for member in members:
        info = zipfile.ZipInfo(member, date_time=(2000, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = 0o100644 << 16
        with open(base + '/' + member, 'rb') as source:
            archive.writestr(info, source.read())
