#include "scene/JsonReader.h"

#include <utility>
#include <vector>

#include "scene/InputError.h"

namespace {

using json = nlohmann::json;

// Builds the document like nlohmann's own parser, but keeps the path of the
// value being read and the failure's position, which the library's exceptions
// do not carry for numbers out of range.
class TrackingBuilder : public json::json_sax_t {
public:
    json root;
    bool failed = false;
    std::size_t errorIndex = 0;  // 0-based byte index of the failure
    std::string errorMessage;
    std::string placeMessage;  // a failure known by its JSON path rather than its position

    bool null() override { return add(json(nullptr)); }
    bool boolean(bool value) override { return add(json(value)); }
    bool number_integer(number_integer_t value) override { return add(json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return add(json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return add(json(value)); }
    bool string(string_t& value) override { return add(json(std::move(value))); }
    bool binary(binary_t& value) override { return add(json::binary(std::move(value))); }

    bool start_object(std::size_t) override { return open(json::object()); }
    bool key(string_t& name) override {
        // The library would keep the last of two equal keys without a word, and a
        // scene that says two things at once is a mistake the user should see.
        if (frames.back().container->contains(name)) {
            failed = true;
            frames.back().key = name;
            placeMessage = currentPath() + ": duplicate key; each key may appear once";
            return false;
        }
        frames.back().key = name;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t position, const std::string& lastToken,
                     const json::exception& error) override {
        failed = true;
        if (error.id == 406) {
            // The lexer stands just after the number; point at its first character.
            errorIndex = position >= lastToken.size() ? position - lastToken.size() : 0;
            errorMessage = currentPath() + ": number " + lastToken +
                           " is out of range; expected a finite number";
        } else {
            // position counts the characters read, the offending one included.
            errorIndex = position > 0 ? position - 1 : 0;
            errorMessage = describe(error.what());
        }
        return false;
    }

private:
    struct Frame {
        json* container;
        std::string key;  // the current key when the container is an object
    };
    std::vector<Frame> frames;

    // Places a value where the parser stands and returns its address. Only the
    // innermost container grows, so the addresses held in frames stay valid.
    json* place(json value) {
        if (frames.empty()) {
            root = std::move(value);
            return &root;
        }
        Frame& top = frames.back();
        if (top.container->is_array()) {
            top.container->push_back(std::move(value));
            return &top.container->back();
        }
        json& slot = (*top.container)[top.key];
        slot = std::move(value);
        return &slot;
    }
    bool add(json value) {
        place(std::move(value));
        return true;
    }
    bool open(json container) {
        frames.push_back({place(std::move(container)), {}});
        return true;
    }
    bool close() {
        frames.pop_back();
        return true;
    }

    std::string currentPath() const {
        json::json_pointer path;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const Frame& f = frames[i];
            if (!f.container->is_array()) {
                path /= f.key;
                continue;
            }
            // An enclosing array already holds the container being read as its
            // last element; the innermost one has yet to receive the value.
            const std::size_t size = f.container->size();
            path /= i + 1 < frames.size() ? size - 1 : size;
        }
        const std::string text = path.to_string();
        return text.empty() ? "top level" : text;
    }

    // The library's text without its prefix "[json.exception...] parse error at
    // line L, column C: ", since we give the place ourselves, counted in characters.
    static std::string describe(const std::string& what) {
        const std::size_t columnAt = what.find("column ");
        if (columnAt != std::string::npos) {
            const std::size_t colon = what.find(": ", columnAt);
            if (colon != std::string::npos) return what.substr(colon + 2);
        }
        return what;
    }
};

}  // namespace

void JsonReader::lineAndColumn(const std::string& text, std::size_t index, std::size_t& line,
                               std::size_t& column) {
    if (index > text.size()) index = text.size();
    line = 1;
    column = 1;
    for (std::size_t i = 0; i < index; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0u) != 0x80u) {
            // UTF-8 continuation bytes belong to the character before them.
            ++column;
        }
    }
}

nlohmann::json JsonReader::parse(const std::string& text, const std::string& fileName) {
    // The parser takes a NUL byte for the end of the input and would ignore
    // whatever follows it.
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        std::size_t line = 0;
        std::size_t column = 0;
        lineAndColumn(text, nul, line, column);
        throw InputError(fileName + ":" + std::to_string(line) + ":" + std::to_string(column) +
                         ": unexpected NUL byte; expected JSON text");
    }
    TrackingBuilder builder;
    json::sax_parse(text, &builder);
    if (!builder.placeMessage.empty()) throw InputError(fileName + ": " + builder.placeMessage);
    if (builder.failed) {
        std::size_t line = 0;
        std::size_t column = 0;
        lineAndColumn(text, builder.errorIndex, line, column);
        throw InputError(fileName + ":" + std::to_string(line) + ":" + std::to_string(column) +
                         ": " + builder.errorMessage);
    }
    return std::move(builder.root);
}
