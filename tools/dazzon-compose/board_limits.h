// SPDX-License-Identifier: MIT
// What a composition must keep to before anything is written: the
// patterns must fit the board for the display, the sequence one record,
// and with --keep-content nothing may write over the display file's own.
// Each refusal says what to change.
#ifndef DAZZON_COMPOSE_BOARD_LIMITS_H
#define DAZZON_COMPOSE_BOARD_LIMITS_H

#include <cstddef>
#include <string>
#include <vector>

#include "display.h"
#include "inputs.h"
#include "options.h"

namespace dzcompose {

bool withinLimits(const Job& job, const Display& display, const std::vector<MadeInput>& made,
                  std::size_t patterns, std::size_t steps, std::string* why);

bool clearOfContent(const Job& job, const Display& display, std::size_t patterns, bool sequence,
                    std::string* why);

}  // namespace dzcompose

#endif
