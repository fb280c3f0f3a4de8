#pragma once

#include <stdexcept>
#include <string>

// Something the user gave us is wrong: a command-line value, the scene file or
// an output path. The message is complete (it names the file and the place) and
// is shown as is; the runner exits with status 2.
class InputError : public std::runtime_error {
public:
    explicit InputError(const std::string& message);
};
