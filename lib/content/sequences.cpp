// SPDX-License-Identifier: MIT
// Sequence records: a length byte and the step bytes, in the sequence's
// 256-byte slot of the sequence table.
#include <stdint.h>

#include "core/library_state.h"

namespace {

const unsigned char kLastSequence = 15;
const unsigned char kMinSteps = 2;
const unsigned char kMaxSteps = 254;

}  // namespace

unsigned char Dazzon::WriteSequenceData(unsigned char sequence, const unsigned char* data,
                                        unsigned char length) {
    if (sequence > kLastSequence) {
        setLastError(RC_OUT_OF_RANGE);
        return 0;
    }
    if (data == nullptr) {
        setLastError(RC_NULL_ARGUMENT);
        return 0;
    }
    if (length < kMinSteps || length > kMaxSteps) {
        setLastError(RC_SEQUENCE_LENGTH);
        return 0;
    }
    unsigned char record[SEQUENCE_SLOT_SIZE];
    record[0] = length;
    for (unsigned i = 0; i < length; ++i) {
        // Even positions name patterns; odd ones are durations, taken as is.
        if (i % 2 == 0 && int32_t(data[i]) >= maxNumPatterns) {
            setLastError(RC_PATTERN_NUMBER);
            return 0;
        }
        record[1 + i] = data[i];
    }
    if (!WriteSRAM(SEQUENCE_TABLE_ADDR + SEQUENCE_SLOT_SIZE * sequence, record, length + 1u)) {
        setLastError(RC_SEQUENCE_WRITE);
        return 0;
    }
    return 1;
}
