/*
 * Shortens a message by cutting folders from its path, and builds a sample text for sizing a
 * field; both work on copies and keep no state.
 */
#include "app/window/StatusText.h"

#include <algorithm>
#include <cctype>

std::string fitMessageToWidth(const std::string& text, int width,
                              const std::function<int(const std::string&)>& measure) {
    if (measure(text) <= width) return text;
    std::size_t start = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '/' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '"')) {
            start = i;
            break;
        }
    }
    if (start == std::string::npos) return text;
    // find gives npos, the largest value, for a missing mark, so the minimum falls back to the
    // text's end.
    const std::size_t end = std::min({text.find(": ", start), text.find('"', start), text.size()});
    const std::string before = text.substr(0, start);
    const std::string path = text.substr(start, end - start);
    const std::string after = text.substr(end);
    std::string shortest = text;
    // Starting at 1 skips the leading slash: "/a/b/c.txt" becomes "…/b/c.txt", then "…/c.txt",
    // while "/c.txt" never enters the loop.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        shortest = before + "\u2026" + path.substr(slash) + after;
        if (measure(shortest) <= width) return shortest;
    }
    return shortest;
}

std::string roomForNextDigit(const std::string& text) {
    std::string room = text;
    std::size_t lastDigit = std::string::npos;
    for (std::size_t i = 0; i < room.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(room[i]))) {
            room[i] = '0';
            lastDigit = i;
        }
    }
    if (lastDigit == std::string::npos) return room;
    // "9 of 12" has become "0 of 00" and now turns into "0 of 000".
    room.insert(lastDigit + 1, "0");
    return room;
}
