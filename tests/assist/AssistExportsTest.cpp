#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "AssistModule.h"
#include "platform/Event.h"
#include "platform/ModuleVersion.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using assisttest::AssistModule;

// What the dynamic linker sees of a library: the symbols it defines for
// others and the libraries it needs.
struct DynamicView {
    std::set<std::string> exports;
    std::vector<std::string> needed;
};

DynamicView dynamicViewOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> image{std::istreambuf_iterator<char>(in), {}};
    DynamicView view;
    Elf64_Ehdr header;
    if (image.size() < sizeof header) return view;
    std::memcpy(&header, image.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return view;
    auto section = [&](size_t index) {
        Elf64_Shdr s{};
        std::memcpy(&s, image.data() + header.e_shoff + index * header.e_shentsize, sizeof s);
        return s;
    };
    for (size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr s = section(i);
        const char* strings = image.data() + section(s.sh_link).sh_offset;
        if (s.sh_type == SHT_DYNSYM) {
            for (size_t k = 1; k < s.sh_size / sizeof(Elf64_Sym); ++k) {
                Elf64_Sym symbol;
                std::memcpy(&symbol, image.data() + s.sh_offset + k * sizeof symbol, sizeof symbol);
                const unsigned binding = ELF64_ST_BIND(symbol.st_info);
                if (symbol.st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK))
                    view.exports.insert(strings + symbol.st_name);
            }
        } else if (s.sh_type == SHT_DYNAMIC) {
            for (size_t k = 0; k < s.sh_size / sizeof(Elf64_Dyn); ++k) {
                Elf64_Dyn entry;
                std::memcpy(&entry, image.data() + s.sh_offset + k * sizeof entry, sizeof entry);
                if (entry.d_tag == DT_NEEDED) view.needed.push_back(strings + entry.d_un.d_val);
            }
        }
    }
    return view;
}

TEST(AssistLibrary, ExportsExactlyItsFunctionsAndNeedsNoQt) {
    const DynamicView view = dynamicViewOf(BRIMVEL_ASSIST_MODULE);
    EXPECT_EQ(view.exports, (std::set<std::string>{"fnUnloadInvisible", "fnbviassist", "fnbvikickold", "fnportable",
                                                   "brimvel_module_version"}));
    ASSERT_FALSE(view.needed.empty());
    for (const std::string& library : view.needed) EXPECT_EQ(library.find("Qt"), std::string::npos) << library;
}

TEST(AssistLibrary, HasTheProgramsVersion) {
    uint64_t version = 0;
    ASSERT_TRUE(platform::readFileVersion(CString::fromUtf8(BRIMVEL_ASSIST_MODULE), version));
    EXPECT_EQ(version, platform::ownFileVersion());
}

// Loaded under another file name the library has no strings: whatever needs
// them does nothing, the rest works.
TEST(AssistLibrary, UnderAnotherFileNameOnlyTheStringFreeWorkIsDone) {
    testsupport::TempTree dir;
    fs::copy_file(BRIMVEL_ASSIST_MODULE, dir / "libbrimassist-renamed.so");
    const AssistModule renamed = AssistModule::load((dir / "libbrimassist-renamed.so").string());
    ASSERT_NE(renamed.kickold, nullptr);
    testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.root().c_str());
    testsupport::ScopedEnv drives("BRIMVEL_DRIVES", (dir / "drives").c_str());
    fs::create_directories(dir / "vol");
    std::ofstream(dir / "drives") << "E\t" << (dir / "vol").string() << "\tremovable\tPORT\tuuid-e\t100\t50\n";
    dir.write("vol/Brimvel.Storage/index_1.dat", "p1");
    dir.write("prog/brimvel", "new");
    HANDLE exitEvent = CreateEventW(nullptr, TRUE, FALSE, u"BrimvelCloseInvisibleSignal");
    ASSERT_NE(exitEvent, nullptr);

    renamed.kickold((dir / "prog/brimvel").c_str());
    EXPECT_FALSE(fs::exists(dir / "prog/brimvel"));
    EXPECT_FALSE(fs::exists(dir / "prog/brimvel.old"));
    renamed.unloadInvisible();
    EXPECT_EQ(WaitForSingleObject(exitEvent, 0), WAIT_TIMEOUT);
    EXPECT_EQ(renamed.bviassist("E:\\Brimvel", nullptr, "brimvel-portable"), nullptr);
    EXPECT_TRUE(fs::exists(dir / "vol/Brimvel.Storage/index_1.dat"));
    EXPECT_EQ(renamed.portable(), 'E');
    CloseHandle(exitEvent);
}

}  // namespace
