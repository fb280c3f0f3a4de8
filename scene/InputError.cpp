/*
 * Hands the message unchanged to std::runtime_error, whose what() returns it.
 */
#include "scene/InputError.h"

InputError::InputError(const std::string& message) : std::runtime_error(message) {}
