#pragma once

#include <string>
#include <utility>
#include <vector>

// Keeps a picture on the X clipboard after the program has ended.
//
// On X the clipboard is a promise: the program that copied answers every
// paste itself, so its copy goes when it exits. Desktop sessions may run a
// clipboard manager that takes a copy at exit, but many do not. So at exit
// the program hands the picture to a small process of its own, started from
// the same executable with keeperOption: it takes the clipboard, answers pastes
// in every format of the picture, and ends as soon as anything else is copied
// (or the display closes).
namespace clipboardKeeper {

// The command-line option that makes the program a keeper.
inline constexpr const char* keeperOption = "--keep-clipboard";

// One format of the picture: its name on the clipboard (a MIME type) and its bytes.
using Format = std::pair<std::string, std::vector<unsigned char>>;

// GUI thread, at exit: starts the keeper for these formats through the
// program file program, detached from this process, with its output
// discarded and none of this process's other descriptors. The bytes travel in files of a fresh temporary folder that the
// keeper removes once read. False when nothing could be started.
bool handOver(const std::vector<Format>& formats, const std::string& program);

// The keeper itself, for main(): arguments after keeperOption are pairs of
// format name and file. Returns the exit status: 0 after the clipboard has
// passed to another program, 1 when the files or the display cannot be used.
int serve(int argc, const char* const* argv);

}  // namespace clipboardKeeper
