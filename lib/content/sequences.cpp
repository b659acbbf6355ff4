// SPDX-License-Identifier: MIT
// Sequence records: a length byte and the step bytes, in the sequence's
// 256-byte slot of the sequence table.
#include <stdint.h>
#include <string.h>

#include "core/library_state.h"

namespace {

const unsigned char kLastSequence = 15;
const unsigned char kMinSteps = 2;
const unsigned char kMaxSteps = 254;

// The writer's checks, in its order: RC_OK, or the code of the first that
// fails.
_RetCode sequenceWriteFault(unsigned char sequence, const unsigned char* data,
                            unsigned char length) {
    if (sequence > kLastSequence) return RC_OUT_OF_RANGE;
    if (data == nullptr) return RC_NULL_ARGUMENT;
    if (length < kMinSteps || length > kMaxSteps) return RC_SEQUENCE_LENGTH;
    // Even positions name patterns; odd ones are durations, taken as is.
    for (unsigned i = 0; i < length; i += 2) {
        if (int32_t(data[i]) >= maxNumPatterns) return RC_PATTERN_NUMBER;
    }
    return RC_OK;
}

}  // namespace

unsigned char Dazzon::WriteSequenceData(unsigned char sequence, const unsigned char* data,
                                        unsigned char length) {
    if (!checkSequenceData(sequence, data, length)) return 0;
    unsigned char record[SEQUENCE_SLOT_SIZE];
    record[0] = length;
    memcpy(record + 1, data, length);
    if (!WriteSRAM(SEQUENCE_TABLE_ADDR + SEQUENCE_SLOT_SIZE * sequence, record, length + 1u)) {
        setLastError(RC_SEQUENCE_WRITE);
        return 0;
    }
    return 1;
}

unsigned char Dazzon::checkSequenceData(unsigned char sequence, const unsigned char* data,
                                        unsigned char length) {
    const _RetCode fault = sequenceWriteFault(sequence, data, length);
    if (fault != RC_OK) {
        setLastError(fault);
        return 0;
    }
    return 1;
}
