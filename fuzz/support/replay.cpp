// Runs a target on each file of a folder.

#include "harness.h"

#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    // An empty folder would otherwise pass with nothing run.
    fuzz::require(argc == 2 && !std::filesystem::is_empty(argv[1]), "the argument is a folder of inputs");
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        // Printed before the run, so after an abort the last path names the input responsible.
        std::fprintf(stderr, "%s\n", entry.path().c_str());
        std::vector<std::uint8_t> input(entry.file_size());
        std::ifstream file(entry.path(), std::ios::binary);
        // A short read sets failbit and stops the run; an empty file passes.
        fuzz::require(file.read(reinterpret_cast<char*>(input.data()), std::ssize(input)).good(), "the file is read");
        fuzz::exercise(input);
    }
}
