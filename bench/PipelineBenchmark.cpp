// Throughput of the chains stored data pass through, in MB/s of input, on
// mixed data (half random, half text-like), with memcpy and raw AES-CBC as
// reference lines. Blocks of 16384 bytes, as the copy routine feeds them.
// Times are wall times: a stream in blocks is compressed on every core.
// The "per 1 KiB entry" lines give the fixed cost of one stored file.
//
//   pipeline_bench [--input_bytes=N] [benchmark options]
#include <benchmark/benchmark.h>
#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "backup/CipherFilterFactory.h"
#include "backup/HashingProcessingFilter.h"
#include "backup/PipeMaker.h"
#include "backup/ZCompress.h"
#include "backup/ZDecompress.h"

namespace {

constexpr size_t kBlockSize = 16384;
size_t g_inputBytes = 64u << 20;

// Alternating segments of random bytes and of text made of common words, so
// that compression meets both kinds of content.
const std::vector<BYTE>& mixedData() {
    static const std::vector<BYTE> data = [] {
        static const char* const kWords[] = {"backup",  "storage", "the",  "of", "and", "file", "folder", "restore",
                                             "version", "index",   "mail", "a",  "to",  "in",   "chunk",  "password"};
        std::mt19937_64 random(20240611);
        std::vector<BYTE> bytes;
        bytes.reserve(g_inputBytes);
        const size_t segment = std::max<size_t>(1, std::min<size_t>(1u << 20, g_inputBytes / 2));
        bool randomSegment = true;
        while (bytes.size() < g_inputBytes) {
            const size_t end = std::min(g_inputBytes, bytes.size() + segment);
            while (bytes.size() < end) {
                if (randomSegment) {
                    bytes.push_back(static_cast<BYTE>(random()));
                    continue;
                }
                const std::string word = kWords[random() % std::size(kWords)];
                for (char c : word + (random() % 12 == 0 ? "\n" : " "))
                    if (bytes.size() < end) bytes.push_back(static_cast<BYTE>(c));
            }
            randomSegment = !randomSegment;
        }
        return bytes;
    }();
    return data;
}

// Shown as "MB=<megabytes of input per second>/s".
void reportThroughput(benchmark::State& state) {
    state.counters["MB"] =
        benchmark::Counter(static_cast<double>(g_inputBytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// `block` bytes per call: a store hands an entry over whole (up to 4 MiB)
// or in blocks, and the stages take either way differently.
void runPipeline(benchmark::State& state, const std::function<std::unique_ptr<PipeMaker>()>& make, size_t block) {
    const std::vector<BYTE>& data = mixedData();
    // The output lands in one buffer, front to back, like a memory target.
    std::vector<BYTE> target(data.size() + data.size() / 16 + 4096);
    const auto pipe = make();
    size_t written = 0;
    for (auto _ : state) {
        written = 0;
        pipe->begin();
        for (size_t offset = 0; offset < data.size(); offset += block) {
            const size_t length = std::min(block, data.size() - offset);
            uint64_t produced = 0;
            const BYTE* out = pipe->process(data.data() + offset, length, produced, offset + length == data.size());
            if (!out) continue;
            if (target.size() < written + produced) target.resize(written + produced);
            std::memcpy(target.data() + written, out, produced);
            written += produced;
        }
        pipe->finish();
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    reportThroughput(state);
    // What was written per byte of input: a compressor that gives up on
    // compressible data is fast for nothing.
    state.counters["out/in"] = static_cast<double>(written) / static_cast<double>(data.size());
}

void memcpyReference(benchmark::State& state) {
    const std::vector<BYTE>& data = mixedData();
    std::vector<BYTE> target(data.size());
    for (auto _ : state) {
        std::memcpy(target.data(), data.data(), data.size());
        benchmark::ClobberMemory();
    }
    reportThroughput(state);
}

void rawAesCbcReference(benchmark::State& state) {
    const std::vector<BYTE>& data = mixedData();
    std::vector<BYTE> target(data.size());
    const BYTE key[32] = {1, 2, 3};
    const BYTE iv[16] = {4, 5, 6};
    CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption cipher(key, sizeof key, iv);
    const size_t whole = data.size() / CryptoPP::AES::BLOCKSIZE * CryptoPP::AES::BLOCKSIZE;
    for (auto _ : state) {
        cipher.ProcessData(target.data(), data.data(), whole);
        benchmark::ClobberMemory();
    }
    reportThroughput(state);
}

struct PipelineCase {
    const char* name;
    bool compress;
    const char16_t* cipher;
    bool digests;
    bool whole = false;
};

const PipelineCase kCases[] = {
    {"plain copy", false, u"", false},
    {"CRC32+MD5", false, u"", true},
    {"zlib", true, u"", false},
    {"zlib whole", true, u"", false, true},
    {"AES", false, u"AES", false},
    {"FastAES", false, u"FastAES", false},
    {"DES", false, u"DES", false},
    {"zlib+AES+CRC32+MD5", true, u"AES", true},
    {"zlib+AES+CRC32+MD5 whole", true, u"AES", true, true},
    {"zlib+FastAES+CRC32+MD5 whole", true, u"FastAES", true, true},
};

// Digest texts the pipelines write into; nobody reads them.
CString g_checksum, g_md5;

std::unique_ptr<PipeMaker> makePipe(const PipelineCase& c) {
    auto pipe = std::make_unique<PipeMaker>();
    if (c.compress) pipe->add(std::make_unique<ZCompress>());
    pipe->add(createEncryptFilter(c.cipher, u"benchmark password"));
    if (c.digests) {
        pipe->add(std::make_unique<HashingProcessingFilter<CryptoPP::CRC32>>(&g_checksum));
        pipe->add(std::make_unique<HashingProcessingFilter<CryptoPP::Weak1::MD5>>(&g_md5));
    }
    return pipe;
}

// The fixed cost of one stored entry: a 1 KiB message through a chain begun
// and finished for it alone, as every file is stored and read back. With a
// cipher most of it is the envelope's key stretching, paid once per entry
// whatever its size; shown as entries per second.
constexpr size_t kEntryBytes = 1024;

void perEntry(benchmark::State& state, const std::function<std::unique_ptr<PipeMaker>()>& make,
              const std::vector<BYTE>& entry) {
    const auto pipe = make();
    for (auto _ : state) {
        pipe->begin();
        uint64_t produced = 0;
        benchmark::DoNotOptimize(pipe->process(entry.data(), entry.size(), produced, true));
        pipe->finish();
    }
    state.counters["entries"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// What the chain of `c` stores for a 1 KiB text entry, to be read back.
std::vector<BYTE> storedEntry(const PipelineCase& c) {
    const std::vector<BYTE>& data = mixedData();
    const std::vector<BYTE> text(data.end() - static_cast<std::ptrdiff_t>(std::min(kEntryBytes, data.size())), data.end());
    const auto pipe = makePipe(c);
    pipe->begin();
    uint64_t produced = 0;
    const BYTE* out = pipe->process(text.data(), text.size(), produced, true);
    pipe->finish();
    return out ? std::vector<BYTE>(out, out + produced) : std::vector<BYTE>();
}

std::unique_ptr<PipeMaker> makeReadPipe(const PipelineCase& c) {
    auto pipe = std::make_unique<PipeMaker>();
    pipe->add(createDecryptFilter(c.cipher, u"benchmark password"));
    if (c.compress) pipe->add(std::make_unique<ZDecompress>());
    if (c.digests) {
        pipe->add(std::make_unique<HashingProcessingFilter<CryptoPP::CRC32>>(&g_checksum));
        pipe->add(std::make_unique<HashingProcessingFilter<CryptoPP::Weak1::MD5>>(&g_md5));
    }
    return pipe;
}

void registerPerEntry() {
    for (const PipelineCase& c : kCases) {
        if (!c.whole) continue;
        const std::string name = std::string("per 1 KiB entry/") + c.name;
        benchmark::RegisterBenchmark((name + " store").c_str(), [&c](benchmark::State& state) {
            const std::vector<BYTE>& data = mixedData();
            perEntry(state, [&c] { return makePipe(c); },
                     std::vector<BYTE>(data.end() - static_cast<std::ptrdiff_t>(std::min(kEntryBytes, data.size())),
                                       data.end()));
        })->UseRealTime();
        benchmark::RegisterBenchmark((name + " read").c_str(), [&c](benchmark::State& state) {
            perEntry(state, [&c] { return makeReadPipe(c); }, storedEntry(c));
        })->UseRealTime();
    }
}

// Takes --input_bytes=N out of the arguments before the library sees them.
void takeInputSize(int& argc, char** argv) {
    const std::string flag = "--input_bytes=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag.c_str(), flag.size()) == 0)
            g_inputBytes = std::max<size_t>(1, std::strtoull(argv[i] + flag.size(), nullptr, 10));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
}

}  // namespace

int main(int argc, char** argv) {
    takeInputSize(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    benchmark::RegisterBenchmark("reference/memcpy", memcpyReference)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("reference/raw AES-256-CBC", rawAesCbcReference)->Unit(benchmark::kMillisecond);
    for (const PipelineCase& c : kCases) {
        benchmark::RegisterBenchmark((std::string("pipeline/") + c.name).c_str(), [&c](benchmark::State& state) {
            runPipeline(state, [&c] { return makePipe(c); }, c.whole ? g_inputBytes : kBlockSize);
        })->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    registerPerEntry();
    mixedData();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
