#pragma once
// The language page's listener, the main window: told after the user chose
// another language or another date and time format, once the profile holds
// the new choice.
namespace dialogs {

class ILangSettingsEvents {
public:
    virtual ~ILangSettingsEvents() = default;
    virtual void OnLanguageChanged() = 0;
    virtual void OnDateFormatChanged() = 0;
};

}  // namespace dialogs
