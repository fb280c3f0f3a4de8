#pragma once

#include <cstddef>
#include <string>

// Whole files read into memory, with errors a user can act on: InputError
// "cannot read <what> \"path\": <reason>".
class TextFile {
public:
    // Everything a regular file or a pipe holds (a scene may come from a
    // process substitution), up to maxBytes: a larger file is refused before
    // it is read, a pipe once it has given more. A folder and a device (such
    // as /dev/zero, which never ends) are refused at once.
    static std::string read(const std::string& path, const std::string& what,
                            std::size_t maxBytes);
    // The same for a file that another file names, where the user who runs a
    // scene did not choose the name: only a regular file of at most maxBytes
    // is read, so that a name like /dev/zero or a FIFO can neither hang the
    // reader nor fill the memory.
    static std::string readRegular(const std::string& path, const std::string& what,
                                   std::size_t maxBytes);
};
