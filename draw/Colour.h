#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

// An opaque red-green-blue colour, or the transparent colour, which paints nothing.
class Colour {
public:
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    bool transparent;  // when true the components are not used

    Colour(std::uint8_t red, std::uint8_t green, std::uint8_t blue, bool transparent);
    // "transparent" gives the transparent colour; a name from colourTable its
    // components; any other name (the lookup is case-sensitive) opaque black.
    explicit Colour(const char* name);
    Colour(const Colour&) = default;
    Colour& operator=(const Colour&) = default;
    virtual ~Colour() = default;

    bool operator==(const Colour& o) const {
        return red == o.red && green == o.green && blue == o.blue && transparent == o.transparent;
    }
};

// The named colours. Filled once at static initialisation and only read afterwards,
// so any thread may look names up.
class ColourTable {
public:
    struct Rgb {
        std::uint8_t red;
        std::uint8_t green;
        std::uint8_t blue;
    };

    ColourTable();
    virtual ~ColourTable() = default;

    // Writes the components of the named colour, or 0, 0, 0 when the name is unknown.
    void lookup(const char* name, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) const;
    bool contains(const char* name) const;
    std::size_t size() const { return entries.size(); }

private:
    std::map<std::string, Rgb> entries;
};

// Constructed at static initialisation in this order, before colourTable.
extern const Colour transparentColour;
extern const Colour whiteColour;
extern const Colour blackColour;
extern const ColourTable colourTable;
