/*
 * The change monitor is made and started in the constructor and stopped only in the destructor.
 * Start and Stop just add and remove the Windows Mail folder. Changes to files ending in
 * ".oeaccount", in any case, notify subscribers; changes to folders, and anything arriving while
 * stopped, are ignored.
 */
#include "WMailAccountsMonitor.h"

#include "AccountLocations.h"
#include "shared/File.h"
#include "shared/Paths.h"

namespace OutlookX {

WMailAccountsMonitor::WMailAccountsMonitor() : items_(std::make_unique<RealtimeBackup::ItemChangeMonitor>()) {
    items_->setOnItemChanged([this](const PhysicalPath& path) { OnItemChanged(path); });
    items_->start();
}

WMailAccountsMonitor::~WMailAccountsMonitor() {
    Stop();
    items_->stop();
}

bool WMailAccountsMonitor::Start() {
    // Stop first, so a second Start does not add the folder twice and drops the folder that was
    // added before.
    Stop();
    folder_ = Util::ToSystemPath(GetWindowsMailFolder());
    items_->addItem(folder_);
    running_ = true;
    return true;
}

void WMailAccountsMonitor::Stop() {
    if (!running_) return;
    running_ = false;
    items_->removeItem(folder_);
}

void WMailAccountsMonitor::OnItemChanged(const PhysicalPath& path) {
    if (!running_) return;
    const CString text = path.str();
    if (Util::File::IsDirectory(text)) return;
    const int dot = text.ReverseFind(u'.');
    if (dot < 0) return;
    if (text.Mid(dot + 1).CompareNoCase(u"oeaccount") == 0) NotifySubscribers();
}

}  // namespace OutlookX
