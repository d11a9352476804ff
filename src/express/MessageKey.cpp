/*
 * Computes MD5 message keys, either from a store message opened through its folder or from raw
 * message text. Both MakeMessageKey overloads use the Message-ID and Date headers when the ID is
 * present and non-empty. Otherwise they hash the leading bytes, so both routes reach
 * HashMessageIdAndDate or HashMessageData by the same rule.
 */
#include "MessageKey.h"

// Must come before the include, or the header does not declare CryptoPP::Weak::MD5.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/mail/oestore/MessageHeaders.h"

namespace OEStore {
namespace {

constexpr size_t kRawBytes = 8192;

// A header field as an 8-bit string; nothing when the message lacks it.
std::optional<std::string> headerText(IMimeMessage* message, const char* name) {
    PROPVARIANT value;
    // Asks the message for the value as an 8-bit string. The returned type is still checked, and
    // PropVariantClear frees the value either way.
    value.vt = VT_LPSTR;
    if (FAILED(message->GetProp(name, 0, &value))) return std::nullopt;
    std::optional<std::string> text;
    if (value.vt == VT_LPSTR && value.pszVal) text = value.pszVal;
    PropVariantClear(&value);
    return text;
}

MessageKey keyOfRawBytes(IStoreFolder* folder, MESSAGEID message) {
    CComPtr<IStream> stream;
    if (FAILED(folder->OpenMessage(message, IID_IStream, reinterpret_cast<void**>(&stream))) || !stream)
        throw std::runtime_error("unable to create IStream for message");
    std::string bytes(kRawBytes, '\0');
    ULONG done = 0;
    // One read of at most 8192 bytes; only the bytes it reports go into the hash.
    stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &done);
    if (done == 0) throw std::runtime_error("unable to read from message stream");
    return HashMessageData(bytes.data(), std::min<size_t>(done, bytes.size()));
}

}  // namespace

MessageKey MakeMessageKey(IStoreFolder* folder, MESSAGEID message) {
    CComPtr<IMimeMessage> mime;
    if (FAILED(folder->OpenMessage(message, IID_IMimeMessage, reinterpret_cast<void**>(&mime))) || !mime)
        throw std::runtime_error("unable to create IMimeMessage");
    const std::optional<std::string> messageId = headerText(mime, "Message-ID");
    // An empty Message-ID cannot tell messages apart.
    if (!messageId || messageId->empty()) return keyOfRawBytes(folder, message);
    // A missing Date hashes as empty, so the key is the MD5 of the Message-ID alone.
    const std::string date = headerText(mime, "Date").value_or(std::string());
    return HashMessageIdAndDate(*messageId, date);
}

MessageKey MakeMessageKey(std::string_view message) {
    const std::optional<std::string> messageId = platform::oestore::headerField(message, "Message-ID");
    if (!messageId || messageId->empty()) return HashMessageData(message.data(), message.size());
    return HashMessageIdAndDate(*messageId, platform::oestore::headerField(message, "Date").value_or(std::string()));
}

MessageKey HashMessageIdAndDate(std::string_view messageId, std::string_view date) {
    CryptoPP::Weak::MD5 md5;
    // No separator: Message-ID "<a@b>" and Date "Mon" hash the bytes "<a@b>Mon".
    md5.Update(reinterpret_cast<const CryptoPP::byte*>(messageId.data()), messageId.size());
    md5.Update(reinterpret_cast<const CryptoPP::byte*>(date.data()), date.size());
    MessageKey key;
    md5.Final(key.bytes.data());
    return key;
}

MessageKey HashMessageData(const void* bytes, size_t count) {
    MessageKey key;
    // A count of 10000 hashes only the first 8192 bytes.
    CryptoPP::Weak::MD5().CalculateDigest(key.bytes.data(), static_cast<const CryptoPP::byte*>(bytes),
                                          std::min(count, kRawBytes));
    return key;
}

}  // namespace OEStore
