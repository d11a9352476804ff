#pragma once
// The program's general exception: a ready text or a dictionary key, used as
// a printf-style format for two detail strings. The text is built only when
// asked for, so one exception can be logged untranslated and shown translated.
#include <concepts>
#include <type_traits>

#include "platform/text/CString.h"

class CEasyException {
public:
    CEasyException(const CString& message, bool translate);
    CEasyException(const CString& message, const CString& detail1, bool translate);
    CEasyException(const CString& message, const CString& detail1, const CString& detail2, bool translate);
    CEasyException(const CString& message, const char16_t* detail1, bool translate);
    // A detail given without the translate flag would otherwise turn into
    // that flag through its pointer and silently be lost.
    template <class T>
        requires(!std::same_as<std::remove_cvref_t<T>, bool>)
    CEasyException(const CString& message, T&& notAFlag) = delete;
    CEasyException(const CEasyException&) = default;
    CEasyException& operator=(const CEasyException&) = default;
    virtual ~CEasyException() = default;

    // With both `translate` and the object's flag set, the message is looked
    // up in the dictionary first.
    virtual CString GetText(bool translate) const;

    const CString& message() const { return message_; }
    const CString& detail1() const { return detail1_; }
    const CString& detail2() const { return detail2_; }
    bool translates() const { return translate_; }

private:
    CString detail1_;
    CString detail2_;
    CString message_;
    bool translate_;
};

// A CEasyException for the calling thread's last Win32 error: "ErrSystem"
// with the system text of the code as its detail.
class ApiException : public CEasyException {
public:
    ApiException();
};
