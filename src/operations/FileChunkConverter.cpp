/*
 * Turns one legacy data file into a FileChunk. It reads the expected MD5 and CRC-32 texts from the
 * digest folder beside the data folder, hashes the data file where it lies now, and throws on any
 * mismatch. The data file may still be in the data folder or already in the chunk folder after an
 * earlier run. A file still in place gets its move recorded in plan.moves; nothing is moved here.
 * The chunk name depends only on the storing name and path, so a rerun computes the same target
 * and recognises a file it already moved.
 */
#include "FileChunkConverter.h"

#ifndef CRYPTOPP_ENABLE_NAMESPACE_WEAK
// The MD5 class lives in Crypto++'s Weak1 namespace, which is declared only when this macro is set
// before the headers are included.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#endif
#include <cryptopp/crc.h>
#include <cryptopp/md5.h>

#include "backup/FileInputSource.h"
#include "shared/EasyException.h"
#include "shared/File.h"
#include "shared/Guid.h"
#include "shared/HexText.h"

namespace old_format_support {
namespace {

struct Digests {
    CString md5;
    CString crc;
    uint64_t size = 0;
};

std::string describe(const CString& path) {
    return "'" + path.toUtf8() + "'";
}

// MD5 and CRC-32 over the bytes as stored, as the read pipe computes them.
Digests digestsOf(const CString& path) {
    // Reads in blocks of 1 << 16 = 65536 bytes: a 150000-byte file is read as 65536, 65536 and
    // 18928 bytes, each fed to both hashes.
    FileInputSource file(path, {});
    Digests result;
    result.size = file.getSize();
    CryptoPP::Weak1::MD5 md5;
    CryptoPP::CRC32 crc;
    std::vector<BYTE> buffer(1 << 16);
    for (uint64_t offset = 0; offset < result.size;) {
        const uint64_t length = std::min<uint64_t>(buffer.size(), result.size - offset);
        // A failed read aborts the conversion rather than producing digests of part of the file.
        if (!file.read(buffer.data(), length, offset)) throw ConversionError("cannot read " + describe(path));
        md5.Update(buffer.data(), length);
        crc.Update(buffer.data(), length);
        offset += length;
    }
    BYTE md5Digest[CryptoPP::Weak1::MD5::DIGESTSIZE];
    BYTE crcDigest[CryptoPP::CRC32::DIGESTSIZE];
    md5.Final(md5Digest);
    crc.Final(crcDigest);
    // Both texts go through bytesToHex, as hashFile's texts do, so Convert can compare them as
    // plain strings.
    result.md5 = bytesToHex(md5Digest, sizeof md5Digest);
    result.crc = bytesToHex(crcDigest, sizeof crcDigest);
    return result;
}

// A folder with the data file's name does not count as the file.
bool isFile(const CString& path) {
    return Util::File::Exists(path) && !Util::File::IsDirectory(path);
}

}  // namespace

CString FileChunkConverter::chunkName(const CString& storingName, const RelativePath& name) {
    // Example key: storing name S and path a/b.txt give "S|a/b.txt"; its UTF-8 bytes are hashed.
    const CString key = storingName + u"|" + name.join(u'/');
    const std::string bytes = key.toUtf8();
    Guid::Bytes digest;
    // The MD5 digest fills the GUID bytes, so the same storing name and path always give the same
    // chunk name, on every run.
    CryptoPP::Weak1::MD5().CalculateDigest(digest.data(), reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
    return Guid::toString(digest) + u".c";
}

CString FileChunkConverter::hashFile(const CString& storingName, const RelativePath& name, const char16_t* extension,
                                     uint64_t size) {
    // The digest sits at the same relative name under S + "_hash" with the extension appended,
    // e.g. a/b.txt becomes a/b.txt.md5.
    const CString path = plan.rootPath(storingName, name, u"_hash") + extension;
    if (!isFile(path)) throw ConversionError("missing digest file " + describe(path));
    FileInputSource file(path, {});
    // An exact size is required: 4 bytes for ".crc" and 16 for ".md5"; anything else is rejected
    // before reading.
    if (file.getSize() != size) throw ConversionError("digest file of the wrong size " + describe(path));
    std::vector<BYTE> bytes(size);
    if (!file.read(bytes.data(), size, 0)) throw ConversionError("cannot read digest file " + describe(path));
    return bytesToHex(bytes.data(), bytes.size());
}

CString FileChunkConverter::GetCRCHashString(const CString& storingName, const RelativePath& name) {
    return hashFile(storingName, name, u".crc", 4);
}

CString FileChunkConverter::GetMD5HashString(const CString& storingName, const RelativePath& name) {
    return hashFile(storingName, name, u".md5", 16);
}

std::unique_ptr<FileChunk> FileChunkConverter::Convert(const CString& storingName, const RelativePath& name,
                                                       bool compressed, bool encrypted) {
    const CString fileName = chunkName(storingName, name);
    const CString source = plan.rootPath(storingName, name);
    const CString target = plan.chunkPath(fileName);
    const CString md5 = GetMD5HashString(storingName, name);
    const CString crc = GetCRCHashString(storingName, name);
    // A missing source is taken to mean an earlier run moved it, so the chunk-folder copy must
    // then exist and is the one verified.
    const bool moved = !isFile(source);
    if (moved && !isFile(target)) throw ConversionError("missing data file " + describe(source));
    const Digests found = digestsOf(moved ? target : source);
    if (found.md5 != md5 || found.crc != crc)
        throw ConversionError("data file does not match its digests " + describe(moved ? target : source));
    // Only a file still in place is queued for moving; one already moved is not queued again.
    if (!moved) plan.moves.push_back({source, target});

    auto chunk = std::make_unique<FileChunk>();
    chunk->compressed = compressed;
    chunk->cipher = encrypted ? u"DES" : u"";
    chunk->checksum = crc;
    chunk->md5Hash = md5;
    // The size is the byte count actually hashed, i.e. the file as stored, compressed or
    // enciphered.
    chunk->storedSize = static_cast<int64_t>(found.size);
    chunk->location.fileName = fileName;
    plan.chunkPlanned();
    return chunk;
}

}  // namespace old_format_support
