// The program's entry point: the toolkit creates the DemoApp and runs it. The
// same executable serves as the keeper of a captured picture on the clipboard
// after the program has ended (see ClipboardKeeper.h).
#include <cstring>

#include "app/ClipboardKeeper.h"
#include "app/DemoApp.h"

wxIMPLEMENT_APP_NO_MAIN(DemoApp);

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], clipboardKeeper::keeperOption) == 0)
        return clipboardKeeper::serve(argc, argv);
    return wxEntry(argc, argv);
}
