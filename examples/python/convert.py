#!/usr/bin/env python3
"""Converts a package twice through the changetocon shared library, with
ctypes: from its file into FILE_DIR, then from its bytes in memory into
buffers, written into MEMORY_DIR. Both folders then hold what
`changetocon convert -o DIR` writes.

    python3 convert.py LIBRARY PACKAGE FILE_DIR MEMORY_DIR
"""
import ctypes
import os
import sys


def load(path):
    library = ctypes.CDLL(path)
    library.changetocon_version_string.restype = ctypes.c_char_p
    library.changetocon_convert_file.argtypes = [
        ctypes.c_char_p, ctypes.c_char_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p)]
    library.changetocon_convert_memory_to_buffers.argtypes = [
        ctypes.c_void_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p)]
    library.changetocon_report_free.argtypes = [ctypes.c_void_p]
    library.changetocon_report_error_count.argtypes = [ctypes.c_void_p]
    library.changetocon_report_error_count.restype = ctypes.c_size_t
    library.changetocon_report_error_kind.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
    library.changetocon_error_kind_name.restype = ctypes.c_char_p
    library.changetocon_report_buffer_count.argtypes = [ctypes.c_void_p]
    library.changetocon_report_buffer_count.restype = ctypes.c_size_t
    library.changetocon_report_buffer_name.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
    library.changetocon_report_buffer_name.restype = ctypes.c_char_p
    library.changetocon_report_buffer_data.argtypes = [ctypes.c_void_p, ctypes.c_size_t,
                                                       ctypes.POINTER(ctypes.c_size_t)]
    library.changetocon_report_buffer_data.restype = ctypes.POINTER(ctypes.c_ubyte)
    return library


def print_errors(library, report):
    for i in range(library.changetocon_report_error_count(report)):
        kind = library.changetocon_report_error_kind(report, i)
        print("error:", library.changetocon_error_kind_name(kind).decode(), file=sys.stderr)


def convert_file(library, package, folder):
    report = ctypes.c_void_p()
    code = library.changetocon_convert_file(os.fsencode(package), os.fsencode(folder), None, ctypes.byref(report))
    print_errors(library, report)
    library.changetocon_report_free(report)
    return code


def convert_memory(library, package, folder):
    with open(package, "rb") as file:
        data = file.read()
    report = ctypes.c_void_p()
    code = library.changetocon_convert_memory_to_buffers(
        data, len(data), os.path.basename(package).encode(), None, ctypes.byref(report))
    try:
        print_errors(library, report)
        if code != 0:
            return code
        for i in range(library.changetocon_report_buffer_count(report)):
            size = ctypes.c_size_t()
            data = library.changetocon_report_buffer_data(report, i, ctypes.byref(size))
            name = library.changetocon_report_buffer_name(report, i).decode()
            with open(os.path.join(folder, name), "wb") as file:
                file.write(ctypes.string_at(data, size.value))
        return 0
    finally:
        library.changetocon_report_free(report)  # the buffers go with the report


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    library = load(sys.argv[1])
    print("changetocon", library.changetocon_version_string().decode())
    return convert_file(library, sys.argv[2], sys.argv[3]) or convert_memory(library, sys.argv[2], sys.argv[4])


if __name__ == "__main__":
    sys.exit(main())
