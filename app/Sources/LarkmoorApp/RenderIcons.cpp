// render-icons <file>...: draws the application icon into each file, at the size that the file's name starts with.

#include "MenuBarUI/LarkmoorIconArtwork.h"

#include <QFileInfo>

#include <cstdio>
#include <span>

int main(int argc, char** argv) {
    using namespace larkmoor;
    for (const char* path : std::span(argv, argc).subspan(1)) {
        if (!LarkmoorIconArtwork::image(Appearance::light, QFileInfo(path).baseName().toInt()).save(path)) {
            std::fprintf(stderr, "could not write %s\n", path);
            return EXIT_FAILURE;
        }
    }
    return EXIT_SUCCESS;
}
