/*
 * Hands the command line to `RunMirevant` and returns its exit status.
 */
#include "shell/application.h"

int main(int argc, char** argv) {
    return mirevant::RunMirevant(argc, argv);
}
