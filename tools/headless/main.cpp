/*
 * Hands the command line to HeadlessRunner, whose result becomes the exit status.
 */
#include <iostream>
#include <unistd.h>

#include "headless/HeadlessRunner.h"

int main(int argc, char** argv) {
    return HeadlessRunner::runCommandLine(argc, argv, std::cout, std::cerr,
                                          ::isatty(STDERR_FILENO) == 1);
}
