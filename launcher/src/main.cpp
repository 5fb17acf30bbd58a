// velorin-lighting-launcher: the installed program with its own news server (see Launcher.h).
#include "Launcher.h"

int main(int argc, char** argv) {
    return launcher::RunLauncher(argc, argv);
}
