#include <iostream>

#include "cli.h"

int main(int argc, char** argv) {
    return quillmere::RunCli(argc, argv, std::cout, std::cerr);
}
