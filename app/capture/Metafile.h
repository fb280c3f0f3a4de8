#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// A finished vector picture: the complete bytes of a Windows Enhanced Metafile,
// as written to disk by MetafileDC::Close. A value; copies are independent.
class Metafile {
public:
    explicit Metafile(std::vector<std::uint8_t> bytes) : data(std::move(bytes)) {}

    const std::vector<std::uint8_t>& bytes() const { return data; }

private:
    std::vector<std::uint8_t> data;
};
