#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

// Parses JSON text with error messages a person can act on: a syntax error
// names the file, the line and the column (counted in characters, from 1) and
// what the parser expected; a number too large for a double also names its
// JSON path.
class JsonReader {
public:
    // Throws InputError with "fileName:line:column: ..." on any parse failure.
    static nlohmann::json parse(const std::string& text, const std::string& fileName);

    // Line and column (both from 1, the column in UTF-8 characters) of the byte
    // at `index` in `text`; an index at or past the end gives the place just
    // after the last character.
    static void lineAndColumn(const std::string& text, std::size_t index, std::size_t& line,
                              std::size_t& column);
};
