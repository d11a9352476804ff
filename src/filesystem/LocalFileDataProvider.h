#pragma once
// The drives of the machine and the folders and files on them. A type-1
// node lists the present drives of the drive table as "C:", "D:", ... in
// letter order; a path, drive or folder node lists its folder as the file
// layer does (sorted by name). Links, FIFOs, sockets and devices are leaves,
// never listed, so a link loop cannot hang a picker.
#include "FileTree.h"

namespace FileTree {

class LocalFileDataProvider : public IDataProvider {
public:
    virtual ~LocalFileDataProvider() = default;

    // Throws CEasyException: "ErrAborted" when an abort was requested before
    // a folder was listed, "ErrUnknown" when the node's path is no folder,
    // "ErrSystem" when the folder cannot be listed.
    void fillChildren(INode& node) override;

    // Not owned; told of every folder just before it is listed.
    void setContext(IFillObserver* observer) { observer_ = observer; }
    void clearContext() { observer_ = nullptr; }

private:
    void fillDrives(INode& node);
    void fillFolder(INode& node);

    IFillObserver* observer_ = nullptr;
};

}  // namespace FileTree
