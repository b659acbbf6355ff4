# SPDX-License-Identifier: MIT
# Every public operation of the library is bound in the module and declared
# in its stub: the operations are read from the header's DAZZON_API lines,
# so one that is added there and not bound fails here.
import os
import pathlib
import re

import dazzon
from test_stub import stub_names

HEADER = pathlib.Path(os.environ["DAZZON_SOURCE_DIR"]) / "include" / "dazzon.h"

# Not bound at all: Python makes and drops its objects itself.
NOT_BOUND = {
    "Dazzon": "Board() makes the object",
    "~Dazzon": "the object goes when Python drops it",
    "operator=": "a Board is not copied",
}

# Bound under another name: (where, name), where is "Board" or the module.
BOUND_AS = {
    # connect() opens as OpenBoard or OpenUSBBoard (with a switch address)
    # do, then stops the sequences as Init and InitUSBBoard do.
    "Init": ("Board", "connect"),
    "InitUSBBoard": ("Board", "connect"),
    "LoadPatternFileFast": ("Board", "load_pattern_file"),  # fast=True
    "ErrorName": ("module", "error_name"),  # static: needs no board
    "ErrorText": ("module", "error_text"),
    "LibraryVersion": ("module", "__version__"),
    "WriteSequenceData": ("Board", "write_sequence"),
    "WriteDigitString": ("Board", "write_digits"),
    "UpdateDigitString": ("Board", "update_digits"),
    "ConvertCharTo7SegData": ("Board", "convert_char_to_7seg"),
}


def header_operations():
    names = []
    for line in HEADER.read_text().splitlines():
        found = re.match(r"\s+DAZZON_API .*?(operator=|~?[A-Za-z_]\w*)\(", line)
        if found:
            names.append(found.group(1))
    assert names, "no DAZZON_API declarations in %s" % HEADER
    return names


def snake_case(name):
    """WriteSRAM -> write_sram; a query drops its Get (GetBoardSpeed -> board_speed)."""
    name = re.sub(r"^Get(?=[A-Z])", "", name)
    name = re.sub(r"(?<=[a-z0-9])(?=[A-Z])|(?<=[A-Z])(?=[A-Z][a-z])", "_", name)
    return name.lower()


def expected_binding(operation):
    return BOUND_AS.get(operation, ("Board", snake_case(operation)))


def test_every_public_operation_is_bound_and_declared():
    top, board = stub_names()
    missing = []
    for operation in header_operations():
        if operation in NOT_BOUND:
            continue
        where, name = expected_binding(operation)
        owner, declared = (dazzon.Board, board) if where == "Board" else (dazzon, top)
        if not hasattr(owner, name):
            missing.append("%s: no %s.%s in the module" % (operation, where, name))
        if name not in declared:
            missing.append("%s: no %s.%s in dazzon.pyi" % (operation, where, name))
    assert not missing, "operations not bound:\n  " + "\n  ".join(missing)


def test_the_exceptions_name_operations_the_header_has():
    operations = set(header_operations())
    assert set(NOT_BOUND) | set(BOUND_AS) <= operations
