# SPDX-License-Identifier: MIT
"""Drive a Dazzon Board LED display controller from Python (libdazzon)."""

import array
import enum
import mmap
import os
from typing import Literal, Optional, Sequence, Type, Union
from types import TracebackType

__version__: str

# Anything with the buffer protocol whose items have the size asked for:
# bytes, bytearray, memoryview, array.array, NumPy arrays (the typing module
# can spell "has the buffer protocol" only from Python 3.12 on).
_ByteBuffer = Union[bytes, bytearray, memoryview, "array.array[int]", mmap.mmap, Sequence[int]]
_WordBuffer = Union[memoryview, "array.array[int]", Sequence[int]]
_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

class DazzonError(Exception):
    """A libdazzon operation failed."""

    code: int
    name: str
    location: int
    filename: Optional[str]
    line: Optional[int]
    def __init__(
        self,
        message: str,
        code: int = ...,
        name: str = ...,
        location: int = ...,
        filename: Optional[str] = ...,
        line: Optional[int] = ...,
    ) -> None: ...

def error_name(code: int) -> str:
    """The name of a library code ("RC_BAD_ROWS" for 53, "RC_UNKNOWN" for none)."""

def error_text(code: int) -> str:
    """One sentence on what a library code means."""

class Speed(enum.IntEnum):
    """The USB speed of a connected board."""

    UNKNOWN = 0
    FULL = 1
    HIGH = 2

class DisplayStatus:
    """A display plane's status: the board's ten bytes and two library fields."""

    @property
    def status_byte0(self) -> int: ...
    @property
    def status_byte1(self) -> int: ...
    @property
    def status_byte2(self) -> int: ...
    @property
    def status_byte3(self) -> int: ...
    @property
    def status_byte4(self) -> int: ...
    @property
    def status_byte5(self) -> int: ...
    @property
    def status_byte6(self) -> int: ...
    @property
    def status_byte7(self) -> int: ...
    @property
    def status_byte8(self) -> int: ...
    @property
    def status_byte9(self) -> int: ...
    @property
    def num_logical_cells_defined(self) -> int: ...
    @property
    def max_num_patterns(self) -> int: ...
    @property
    def status_bytes(self) -> bytes: ...

class Board:
    """One board object of libdazzon; unconnected until connect()."""

    def __init__(self) -> None: ...
    def connect(self, switch_address: Optional[int] = None) -> "Board":
        """Connects to the first board, or to the one with that DIP switch address."""
    def close(self) -> None:
        """Closes the board's device node."""
    @property
    def connected(self) -> bool: ...
    def __enter__(self) -> "Board": ...
    def __exit__(
        self,
        exc_type: Optional[Type[BaseException]],
        exc: Optional[BaseException],
        tb: Optional[TracebackType],
    ) -> Literal[False]: ...

    # Board information
    def product_version(self) -> str: ...
    def api_version(self) -> str: ...
    def firmware_version(self) -> str: ...
    def dip_switches(self) -> int: ...
    def board_speed(self) -> Speed: ...

    # Board memory
    def read_sram(self, address: int, length: int) -> bytes: ...
    def write_sram(self, address: int, data: _ByteBuffer) -> None: ...
    def lookup_pattern_address(self, pattern: int) -> int: ...

    # Display configuration
    def set_display_config(
        self,
        planes: int,
        rows: int,
        columns: int,
        refresh: int = 1000,
        transpose: int = 0,
        digit_base: int = 0,
        num_digits: int = 0,
        rgb: bool = False,
        led_map: Optional[_WordBuffer] = None,
    ) -> None: ...

    # Display planes
    def test_displays(self) -> None: ...
    def enable_display(self, plane: int) -> None: ...
    def disable_display(self, plane: int) -> None: ...
    def fade_display(self, plane: int) -> None: ...
    def clear_display(self, plane: int) -> None: ...
    def stop_sequence(self, plane: int) -> None: ...
    def select_pattern(self, plane: int, pattern: int) -> None: ...
    def start_sequence(self, plane: int, sequence: int, option: int) -> None: ...
    def set_next_sequence(self, plane: int, sequence: int, option: int) -> None: ...
    def display_status(self, plane: int) -> DisplayStatus: ...

    # Patterns, sequences, digits, pattern files
    def write_pattern(
        self, pattern: int, first_cell: int, values: _ByteBuffer, start_from_zero: bool = False
    ) -> None: ...
    def update_pattern(self, pattern: int, first_cell: int, values: _ByteBuffer) -> None: ...
    def clear_pattern(self, pattern: int) -> None: ...
    def write_sequence(self, sequence: int, data: _ByteBuffer) -> None: ...
    def write_digit(self, pattern: int, digit: int, char: Union[str, bytes], brightness: int = 255) -> None: ...
    def write_digits(
        self, pattern: int, first_digit: int, text: Union[str, bytes], brightness: int = 255
    ) -> None: ...
    def update_digits(
        self, pattern: int, first_digit: int, text: Union[str, bytes], brightness: int = 255
    ) -> None: ...
    def load_pattern_file(self, path: _Path) -> None: ...
