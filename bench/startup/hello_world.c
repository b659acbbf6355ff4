// SPDX-License-Identifier: MIT
// The baseline of the start-up figure: the least a program on this C
// library and dynamic loader costs from exec to exit.
#include <stdio.h>

int main(void) {
    puts("hello, world");
    return 0;
}
