#include "MenuProvider.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "shellext/ShellExtensionIds.h"

namespace brimnautilus {

namespace {

std::atomic<GetClassObjectFunction> classSource{nullptr};

// The command ids the menu gives out; the items name commands by their
// offset from the first.
constexpr UINT kFirstId = 1;
constexpr UINT kLastId = 0x7FFF;

// The selection as the handler reads it: each file's local path, empty for
// a file that has none.
class FileList final : public IDataObject {
public:
    explicit FileList(std::vector<std::string> paths) : paths_(std::move(paths)) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDataObject) return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IDataObject*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT GetFileCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<UINT>(paths_.size());
        return S_OK;
    }
    UINT GetFilePath(UINT index, char* buffer, UINT size) override {
        if (index >= paths_.size()) return 0;
        const std::string& path = paths_[index];
        if (!buffer) return static_cast<UINT>(path.size());
        if (size == 0) return 0;
        const size_t copied = std::min<size_t>(path.size(), size - 1);
        std::memcpy(buffer, path.data(), copied);
        buffer[copied] = '\0';
        return static_cast<UINT>(copied);
    }

private:
    ~FileList() override = default;

    std::atomic<ULONG> references_{1};
    std::vector<std::string> paths_;
};

// The items a handler inserted, in menu order. Nautilus's menus draw every
// item from its label, so an owner-drawn item is an item like the others.
class CollectedMenu final : public IContextMenuTarget {
public:
    struct Item {
        UINT commandId;
        std::u16string text;
    };

    BOOL InsertItem(UINT position, UINT, UINT commandId, LPCWSTR text) override {
        const size_t at = std::min<size_t>(position, items.size());
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), Item{commandId, text ? text : u""});
        return TRUE;
    }

    std::vector<Item> items;
};

std::vector<std::string> localPaths(GList* files) {
    std::vector<std::string> paths;
    for (GList* node = files; node; node = node->next) {
        GFile* location = nautilus_file_info_get_location(NAUTILUS_FILE_INFO(node->data));
        gchar* path = location ? g_file_get_path(location) : nullptr;
        if (location) g_object_unref(location);
        paths.emplace_back(path ? path : "");
        g_free(path);
    }
    return paths;
}

// A new menu object of the library, handed the selection; null when there
// is none or it offers nothing for this selection.
CComPtr<IContextMenu> initializedMenu(GetClassObjectFunction getClassObject, std::vector<std::string> paths) {
    CComPtr<IClassFactory> factory;
    if (getClassObject(shellext::CLSID_ShlMenu, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK)
        return {};
    CComPtr<IShellExtInit> init;
    if (factory->CreateInstance(nullptr, IID_IShellExtInit, reinterpret_cast<void**>(&init)) != S_OK) return {};
    CComPtr<IDataObject> selection;
    selection.Attach(new FileList(std::move(paths)));
    if (FAILED(init->Initialize(nullptr, selection, nullptr))) return {};
    CComPtr<IContextMenu> menu;
    if (FAILED(init.QueryInterface(&menu))) return {};
    return menu;
}

// What an item runs: its command on the menu object it came from.
struct Command {
    IContextMenu* menu;
    UINT offset;
};

void activated(NautilusMenuItem*, gpointer data) {
    const auto* command = static_cast<Command*>(data);
    CMINVOKECOMMANDINFO info;
    info.lpVerb = MAKEINTRESOURCEA(static_cast<WORD>(command->offset));
    command->menu->InvokeCommand(&info);
}

void releaseCommand(gpointer data, GClosure*) {
    auto* command = static_cast<Command*>(data);
    command->menu->Release();
    delete command;
}

NautilusMenuItem* newItem(IContextMenu* menu, UINT offset, const std::u16string& text) {
    gchar* label = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(text.c_str()), static_cast<glong>(text.size()),
                                   nullptr, nullptr, nullptr);
    if (!label) return nullptr;
    // Unique in the menu: the command's offset names it.
    const std::string name = "BrimvelMenu::Command" + std::to_string(offset);
    NautilusMenuItem* item = nautilus_menu_item_new(name.c_str(), label, nullptr, nullptr);
    g_free(label);
    menu->AddRef();
    g_signal_connect_data(item, "activate", G_CALLBACK(activated), new Command{menu, offset}, releaseCommand,
                          static_cast<GConnectFlags>(0));
    return item;
}

GList* getBackgroundItems(NautilusMenuProvider*, NautilusFileInfo*) {
    return nullptr;
}

}  // namespace

void setMenuClassSource(GetClassObjectFunction getClassObject) {
    classSource.store(getClassObject);
}

void initMenuProvider(NautilusMenuProviderInterface* iface) {
    iface->get_file_items = getFileItems;
    iface->get_background_items = getBackgroundItems;
}

GList* getFileItems(NautilusMenuProvider*, GList* files) {
    const GetClassObjectFunction getClassObject = classSource.load();
    if (!getClassObject || !files) return nullptr;
    // Only local items can be backed up: a selection without any gets no menu.
    std::vector<std::string> paths = localPaths(files);
    if (std::all_of(paths.begin(), paths.end(), [](const std::string& path) { return path.empty(); })) return nullptr;
    const CComPtr<IContextMenu> menu = initializedMenu(getClassObject, std::move(paths));
    if (!menu) return nullptr;
    CollectedMenu collected;
    if (FAILED(menu->QueryContextMenu(&collected, 0, kFirstId, kLastId, CMF_NORMAL))) return nullptr;
    GList* items = nullptr;
    for (const CollectedMenu::Item& inserted : collected.items) {
        if (inserted.commandId < kFirstId || inserted.commandId > kLastId) continue;
        if (NautilusMenuItem* item = newItem(menu, inserted.commandId - kFirstId, inserted.text))
            items = g_list_append(items, item);
    }
    return items;
}

}  // namespace brimnautilus
