// SPDX-License-Identifier: MIT
// The ranges SetDisplayConfig takes its arguments from: written once here,
// for the configuration's checks and for the tools that explain a refusal.
#ifndef DAZZON_LIB_CONFIG_DISPLAY_LIMITS_H
#define DAZZON_LIB_CONFIG_DISPLAY_LIMITS_H

#include <stdint.h>

enum : int32_t {
    DISPLAY_MAX_PLANES = 3,
    DISPLAY_MAX_ROWS = 64,
    DISPLAY_MAX_COLUMNS = 64,
    REFRESH_RATE_MIN = 1000,
    REFRESH_RATE_MAX = 5000
};

#endif
