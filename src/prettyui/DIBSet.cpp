/*
 * Keeps one loaded picture per resource id. LoadDIB stores an id only after its load succeeded,
 * and Get only looks up, never loads.
 */
#include "prettyui/DIBSet.h"

namespace PrettyUI {

bool CDIBSet::LoadDIB(int id, CDIB::ImageSourceType type) {
    if (m_images.contains(id)) return true;
    auto image = std::make_unique<CDIB>();
    // A failed load leaves the set unchanged, so a later call tries again.
    if (!image->LoadFromResource(static_cast<UINT>(id), type)) return false;
    m_images.emplace(id, std::move(image));
    return true;
}

CDIB* CDIBSet::Get(int id) const {
    const auto found = m_images.find(id);
    return found == m_images.end() ? nullptr : found->second.get();
}

}  // namespace PrettyUI
