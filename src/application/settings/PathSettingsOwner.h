#pragma once
// What the destination page asks of the dialog that holds it: the pages of
// the settings dialog that a change of the target concerns.

namespace dialogs {

class IPathSettingsOwner {
public:
    // The general page re-reads its settings (the backup mode changed).
    virtual void ReloadGeneralPage() = 0;
    // The user accounts page, when there is one, re-reads the storage's
    // users the next time it is shown.
    virtual void MarkUserListOutdated() = 0;

protected:
    ~IPathSettingsOwner() = default;
};

}  // namespace dialogs
