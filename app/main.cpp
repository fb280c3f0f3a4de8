// The program's entry point: the toolkit creates the DemoApp and runs it.
#include "app/DemoApp.h"

wxIMPLEMENT_APP(DemoApp);
