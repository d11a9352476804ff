#include "MainDialog.h"
#include "Program.h"

int main(int argc, char** argv) {
    return application::runProgram(argc, argv, dialogs::makeMainDialog);
}
