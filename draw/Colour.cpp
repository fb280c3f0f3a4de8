/*
 * Turns colour names into 8-bit red-green-blue values and defines the shared colour constants. A
 * Colour built from a name tests for the transparent keyword first and otherwise asks the global
 * colourTable, which writes the components straight into the new object. The table is filled by
 * its constructor from a literal array and only read after that. Building a Colour from a name
 * therefore needs colourTable to be constructed already; the three constants at the end avoid this
 * by passing their components directly.
 */
#include "draw/Colour.h"

#include <cstring>

Colour::Colour(std::uint8_t red, std::uint8_t green, std::uint8_t blue, bool transparent)
    : red(red), green(green), blue(blue), transparent(transparent) {}

// The components start at zero, so the transparent colour made here equals transparentColour:
// operator== compares the components as well as the flag. The name must not be null, since strcmp
// reads it at once.
Colour::Colour(const char* name) : red(0), green(0), blue(0), transparent(false) {
    if (std::strcmp(name, "transparent") == 0) {
        transparent = true;
        return;
    }
    // No test for success is needed: an unknown name leaves 0, 0, 0 with transparent false, which
    // equals blackColour.
    colourTable.lookup(name, red, green, blue);
}

// The values are those of the CSS colour keywords of the same name (case aside);
// "mocassin" is spelt this way on purpose and carries the values of moccasin.
ColourTable::ColourTable() {
    static constexpr struct {
        const char* name;
        Rgb rgb;
    } rows[] = {
        {"black", {0, 0, 0}},
        {"gray", {128, 128, 128}},
        {"maroon", {128, 0, 0}},
        {"purple", {128, 0, 128}},
        {"green", {0, 128, 0}},
        {"olive", {128, 128, 0}},
        {"navy", {0, 0, 128}},
        {"teal", {0, 128, 128}},
        {"silver", {192, 192, 192}},
        {"white", {255, 255, 255}},
        {"red", {255, 0, 0}},
        {"fuchsia", {255, 0, 255}},
        {"lime", {0, 255, 0}},
        {"yellow", {255, 255, 0}},
        {"blue", {0, 0, 255}},
        {"aqua", {0, 255, 255}},
        {"indianRed", {205, 92, 92}},
        {"darkSalmon", {233, 150, 122}},
        {"lightCoral", {240, 128, 128}},
        {"salmon", {250, 128, 114}},
        {"crimson", {220, 20, 60}},
        {"fireBrick", {178, 34, 34}},
        {"darkKhaki", {189, 183, 107}},
        {"khaki", {240, 230, 140}},
        {"paleGoldenRod", {238, 232, 170}},
        {"lightGoldenRodYellow", {250, 250, 210}},
        {"lightYellow", {255, 255, 224}},
        {"lemonChiffon", {255, 250, 205}},
        {"gold", {255, 215, 0}},
        {"papayaWhip", {255, 239, 213}},
        {"mocassin", {255, 228, 181}},
        {"cadetBlue", {95, 158, 160}},
        {"slateGray", {112, 128, 144}},
        {"lightSteelBlue", {176, 196, 222}},
        {"steelBlue", {70, 130, 180}},
        {"midnightBlue", {25, 25, 112}},
        {"lightSalmon", {255, 160, 122}},
        {"orange", {255, 165, 0}},
        {"oliveDrab", {107, 142, 35}},
        {"darkGreen", {0, 100, 0}},
        {"lightSeaGreen", {32, 178, 170}},
        {"darkSlateBlue", {72, 61, 139}},
        {"indigo", {75, 0, 130}},
        {"ghostWhite", {248, 248, 255}},
        {"whiteSmoke", {245, 245, 245}},
        {"antiqueWhite", {250, 235, 215}},
        {"beige", {245, 245, 220}},
        {"linen", {250, 240, 230}},
        {"oldLace", {253, 245, 230}},
        {"floralWhite", {255, 250, 240}},
        {"ivory", {255, 255, 240}},
        {"gainsboro", {220, 220, 220}},
        {"lightGray", {211, 211, 211}},
        {"darkGray", {169, 169, 169}},
        {"dimGray", {105, 105, 105}},
        {"darkSlateGray", {47, 79, 79}},
        {"lightSlateGray", {119, 136, 153}},
        {"cornSilk", {255, 248, 220}},
        {"blanchedAlmond", {255, 235, 205}},
        {"bisque", {255, 228, 196}},
        {"navajoWhite", {255, 222, 173}},
        {"wheat", {245, 222, 179}},
        {"sandyBrown", {244, 164, 96}},
        {"goldenRod", {218, 165, 32}},
        {"darkGoldenRod", {184, 134, 11}},
        {"peru", {205, 133, 63}},
        {"chocolate", {210, 105, 30}},
        {"saddleBrown", {139, 69, 19}},
        {"brown", {165, 42, 42}},
        {"sienna", {160, 82, 45}},
        {"darkRed", {139, 0, 0}},
        {"burlyWood", {222, 184, 135}},
        {"tan", {210, 180, 140}},
        {"rosyBrown", {188, 143, 143}},
    };
    // emplace keeps the first entry for a key, so a second row with the same name would be dropped
    // without notice.
    for (const auto& row : rows) entries.emplace(row.name, row.rgb);
}

void ColourTable::lookup(const char* name, std::uint8_t& red, std::uint8_t& green,
                         std::uint8_t& blue) const {
    // The keys are std::string, so the C string is converted for the search and compared byte by
    // byte: "indianRed" gives 205, 92, 92 but "indianred" is not found.
    const auto it = entries.find(name);
    if (it == entries.end()) {
        // The result for an unknown name is the same as for "black"; contains tells the two apart.
        // It is false for "transparent", which the Colour constructor handles without the table.
        red = green = blue = 0;
        return;
    }
    red = it->second.red;
    green = it->second.green;
    blue = it->second.blue;
}

bool ColourTable::contains(const char* name) const { return entries.count(name) != 0; }

// Defined together so that their construction order within this file holds:
// the three constants first, then the table.
const Colour transparentColour(0, 0, 0, true);
// The extern declarations in the header give these const objects external linkage; without them
// each would be private to this file.
const Colour whiteColour(255, 255, 255, false);
const Colour blackColour(0, 0, 0, false);
const ColourTable colourTable;
