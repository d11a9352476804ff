#pragma once
// One argument of the typed formatter. The formatter knows what it was given,
// so a format text can never make it read memory that is not an argument.
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

class FormatArg {
public:
    enum class Kind { Integer, Double, Char, Narrow, Wide, Pointer };

    template <class T>
        requires(std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                 !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>)
    FormatArg(T value)
        : kind_(Kind::Integer),
          bits_(static_cast<uint64_t>(value)),
          width_(sizeof(T)),
          signed_(std::is_signed_v<T>) {}
    template <class T>
        requires std::is_enum_v<T>
    FormatArg(T value) : FormatArg(static_cast<std::underlying_type_t<T>>(value)) {}
    FormatArg(bool value) : FormatArg(static_cast<int>(value)) {}
    FormatArg(double value) : kind_(Kind::Double), double_(value) {}
    FormatArg(char value) : kind_(Kind::Char), bits_(static_cast<unsigned char>(value)) {}
    FormatArg(char16_t value) : kind_(Kind::Char), bits_(value) {}
    FormatArg(char32_t value) : kind_(Kind::Char), bits_(value) {}
    FormatArg(wchar_t value) : kind_(Kind::Char), bits_(static_cast<uint32_t>(value)) {}
    FormatArg(const char* text) : kind_(Kind::Narrow), narrow_(text ? text : "(null)") {}
    FormatArg(const std::string& text) : kind_(Kind::Narrow), narrow_(text) {}
    FormatArg(std::string_view text) : kind_(Kind::Narrow), narrow_(text) {}
    FormatArg(const char16_t* text) : kind_(Kind::Wide), wide_(text ? text : u"(null)") {}
    FormatArg(const std::u16string& text) : kind_(Kind::Wide), wide_(text) {}
    FormatArg(std::u16string_view text) : kind_(Kind::Wide), wide_(text) {}
    FormatArg(const void* pointer)
        : kind_(Kind::Pointer), bits_(reinterpret_cast<uintptr_t>(pointer)), width_(sizeof(void*)) {}

    Kind kind() const { return kind_; }
    bool isNumeric() const { return kind_ == Kind::Integer || kind_ == Kind::Char || kind_ == Kind::Pointer; }
    uint64_t bits() const { return bits_; }
    // Byte width of an integer argument; the formatter reads it at this width
    // unless the format names another size.
    int width() const { return width_; }
    bool isSigned() const { return signed_; }
    double asDouble() const { return double_; }
    std::string_view narrow() const { return narrow_; }
    std::u16string_view wide() const { return wide_; }

private:
    Kind kind_;
    uint64_t bits_ = 0;
    int width_ = 4;
    bool signed_ = false;
    double double_ = 0;
    std::string_view narrow_;
    std::u16string_view wide_;
};

}  // namespace platform
