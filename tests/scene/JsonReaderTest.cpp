#include "scene/JsonReader.h"

#include <gtest/gtest.h>

#include <string>

#include "scene/InputError.h"

namespace {

std::string errorOf(const std::string& text) {
    try {
        JsonReader::parse(text, "scene.json");
    } catch (const InputError& e) {
        return e.what();
    }
    return "(no error)";
}

struct BadJson {
    const char* name;
    std::string text;
    std::string place;   // "scene.json:line:column: ", exactly at the start
    std::string detail;  // somewhere after it
};

void PrintTo(const BadJson& c, std::ostream* os) { *os << c.name; }

class JsonReaderErrors : public testing::TestWithParam<BadJson> {};

TEST_P(JsonReaderErrors, NameTheFileLineColumnAndWhatWasExpected) {
    const BadJson& c = GetParam();
    const std::string message = errorOf(c.text);
    EXPECT_EQ(message.rfind(c.place, 0), 0u) << message;
    EXPECT_NE(message.find(c.detail), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonReaderErrors,
    testing::Values(
        BadJson{"EndOfInput", "{\"a\": 1",
                "scene.json:1:8: ", "unexpected end of input; expected '}'"},
        BadJson{"Empty", "", "scene.json:1:1: ", "unexpected end of input"},
        // The parser stops on the last character of the token it cannot use.
        BadJson{"MissingCommaOnThirdLine", "{\n  \"b\": [1,\n   2 3]\n}",
                "scene.json:3:6: ", "unexpected number literal; expected ']'"},
        BadJson{"TrailingComma", "{\"a\": 1,\n}", "scene.json:2:1: ", "expected string literal"},
        // A raw line break inside a string is reported on the line it ends, not as column 0 of the
        // next.
        BadJson{"LineBreakInString", "{\"a\": \"x\ny\"}", "scene.json:1:9: ", "control character"},
        // Columns count characters, not bytes: "é" and "ü" take two bytes each.
        BadJson{"ColumnsCountCharacters", "{\"\xC3\xA9\xC3\xBC\": tru}",
                "scene.json:1:11: ", "invalid literal"},
        BadJson{
            "NumberOutOfRangeGivesItsPath", "{\"a\": [1,\n {\"b\": -1e999}]}",
            "scene.json:2:8: ", "/a/1/b: number -1e999 is out of range; expected a finite number"},
        BadJson{"PathEscapesSlashAndTilde", "{\"x/y~\": 1e400}",
                "scene.json:1:10: ", "/x~1y~0: number 1e400"},
        BadJson{"TopLevelNumberOutOfRange", "1e999",
                "scene.json:1:1: ", "top level: number 1e999"}),
    [](const testing::TestParamInfo<BadJson>& info) { return std::string(info.param.name); });

TEST(JsonReader, BuildsTheSameDocumentAsTheLibrary) {
    const std::string text =
        R"({"demo": true, "bodies": [{"type": "ball", "radius": 0.1, "x": -3, "y": 2e300},
            [], {}, [[1, [2, {"k": null}]], "s\u00e9"]], "n": 18446744073709551615, "f": false})";
    EXPECT_EQ(JsonReader::parse(text, "x.json"), nlohmann::json::parse(text));
}

}  // namespace
