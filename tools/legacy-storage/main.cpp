// Writes an old-format storage with one item of every kind into a folder:
//   legacy-storage-writer <storage root> [password]
#include <iostream>

#include "LegacyStorageWriter.h"
#include "xml/XmlDocument.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: legacy-storage-writer <storage root> [password]\n";
        return 2;
    }
    try {
        xml::initialize();
        fixtures::LegacyStorageWriter writer(argv[1], argc == 3 ? argv[2] : "password");
        for (const fixtures::LegacyItem& item : fixtures::sampleLegacyItems()) writer.add(item);
        writer.writeIndex();
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
