/*
 * Checks colours by name along two routes, the Colour constructor and colourTable, using one list
 * of rows for both. The remaining test pins the table's size, the three constants and the
 * independence of copies.
 */
#include "draw/Colour.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* name;
    int red, green, blue;
    bool transparent;
    // Kept apart from transparent because the name "transparent" works in the constructor although
    // the table does not contain it.
    bool inTable;
};

// The telling rows, exact-case lookup, the transparent name and the
// names that are not in the table (opaque black, no report).
const NameCase nameCases[] = {
    {"black", 0, 0, 0, false, true},
    {"gray", 128, 128, 128, false, true},
    {"white", 255, 255, 255, false, true},
    {"slateGray", 112, 128, 144, false, true},
    {"lightGray", 211, 211, 211, false, true},
    {"mocassin", 255, 228, 181, false, true},
    {"oliveDrab", 107, 142, 35, false, true},
    {"cornSilk", 255, 248, 220, false, true},
    {"navy", 0, 0, 128, false, true},
    {"rosyBrown", 188, 143, 143, false, true},
    {"transparent", 0, 0, 0, true, false},
    {"grey", 0, 0, 0, false, false},
    {"moccasin", 0, 0, 0, false, false},
    {"cornsilk", 0, 0, 0, false, false},
    {"darkOliveGreen", 0, 0, 0, false, false},
    {"LightGray", 0, 0, 0, false, false},
    {"lightgray", 0, 0, 0, false, false},
    {"Black", 0, 0, 0, false, false},
    {"", 0, 0, 0, false, false},
};

TEST(Colour, ByNameTable) {
    for (const NameCase& c : nameCases) {
        SCOPED_TRACE(c.name);
        const Colour colour(c.name);
        EXPECT_EQ(colour.red, c.red);
        EXPECT_EQ(colour.green, c.green);
        EXPECT_EQ(colour.blue, c.blue);
        EXPECT_EQ(colour.transparent, c.transparent);
        EXPECT_EQ(colourTable.contains(c.name), c.inTable);
        // Starting at 1 shows that lookup really writes its outputs: for "grey", which is not in
        // the table, all three must change from 1 to 0.
        std::uint8_t r = 1, g = 1, b = 1;
        colourTable.lookup(c.name, r, g, b);
        EXPECT_EQ(r, c.inTable ? c.red : 0);
        EXPECT_EQ(g, c.inTable ? c.green : 0);
        EXPECT_EQ(b, c.inTable ? c.blue : 0);
    }
}

TEST(Colour, TableHas74EntriesAndTheConstantsAreFixed) {
    // Adding or removing a table entry means changing this count as well.
    EXPECT_EQ(colourTable.size(), 74u);
    EXPECT_TRUE(transparentColour == Colour(0, 0, 0, true));
    EXPECT_TRUE(whiteColour == Colour(255, 255, 255, false));
    EXPECT_TRUE(blackColour == Colour(0, 0, 0, false));

    const Colour original("slateGray");
    // Changing the copy's red from 112 to 1 must leave the original alone, so a Colour cannot
    // share its components with its copies.
    Colour copy = original;
    copy.red = 1;
    copy.transparent = true;
    EXPECT_TRUE(original == Colour(112, 128, 144, false));
}

}  // namespace
