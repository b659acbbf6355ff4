// SPDX-License-Identifier: MIT
// The board object itself: its members, copying, and the error record.
#include <unistd.h>

#include "dazzon.h"

namespace {

// A copy gets a descriptor of its own so that each object closes only what
// it holds; an unconnected source or a failed dup leaves the copy at -1.
int32_t duplicateHandle(int32_t handle) {
    if (handle == -1) return -1;
    return dup(handle);
}

}  // namespace

Dazzon::Dazzon()
    : portHandle(-1),
      boardSpeed(USB_SPEED_UNKNOWN),
      lastError(RC_OK),
      errorLocation(0),
      planeShift(12),
      planeMask(3),
      rowShift(6),
      rowMask(63),
      columnShift(0),
      columnMask(63) {}

Dazzon::Dazzon(Dazzon& other)
    : portHandle(duplicateHandle(other.portHandle)),
      boardSpeed(other.boardSpeed),
      lastError(other.lastError),
      errorLocation(other.errorLocation),
      planeShift(other.planeShift),
      planeMask(other.planeMask),
      rowShift(other.rowShift),
      rowMask(other.rowMask),
      columnShift(other.columnShift),
      columnMask(other.columnMask) {}

Dazzon& Dazzon::operator=(Dazzon& other) {
    if (&other == this) return *this;
    releasePort();
    portHandle = duplicateHandle(other.portHandle);
    boardSpeed = other.boardSpeed;
    lastError = other.lastError;
    errorLocation = other.errorLocation;
    planeShift = other.planeShift;
    planeMask = other.planeMask;
    rowShift = other.rowShift;
    rowMask = other.rowMask;
    columnShift = other.columnShift;
    columnMask = other.columnMask;
    return *this;
}

_RetCode Dazzon::GetLastError() { return lastError; }

void Dazzon::setLastError(_RetCode code) { lastError = code; }

unsigned char Dazzon::ClearErrors() {
    lastError = RC_OK;
    errorLocation = 0;
    return 1;
}
