#!/usr/bin/env python3
"""Checks changetocon's --json documents against the report's JSON Schema.

usage: check_report.py SCHEMA [DOCUMENT...]

Checks SCHEMA itself against draft 2020-12, then each DOCUMENT: that it is
one JSON value with no key given twice, and that it fits SCHEMA. Prints
each fault as "DOCUMENT: PATH: WHAT" and exits 1 when there is any.
"""
import json
import sys

import jsonschema


def no_duplicate_keys(pairs):
    keys = [key for key, _ in pairs]
    for key in keys:
        if keys.count(key) > 1:
            raise ValueError(f"key {key!r} given twice")
    return dict(pairs)


def main(arguments):
    if not arguments:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(arguments[0], encoding="utf-8") as file:
        schema = json.load(file)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    faults = 0
    for path in arguments[1:]:
        try:
            with open(path, encoding="utf-8") as file:
                document = json.load(file, object_pairs_hook=no_duplicate_keys)
        except ValueError as error:  # not UTF-8, not JSON, or a key twice
            print(f"{path}: {error}")
            faults += 1
            continue
        for error in sorted(validator.iter_errors(document), key=lambda e: list(map(str, e.absolute_path))):
            where = "/".join(str(part) for part in error.absolute_path) or "(the document)"
            print(f"{path}: {where}: {error.message}")
            faults += 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
