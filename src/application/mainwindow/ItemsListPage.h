#pragma once
// What the backup and the restore page share: a child dialog that is one
// items list with its skinned scroll bar beside it.
#include "platform_gui/ui/Window.h"
#include "prettyui/BackupItemsList.h"

namespace dialogs {

// Registers, once per page, the page's template: the list filling it.
void registerItemsListPage(UINT pageId, UINT listId);

// Sizing, painting and background of the page; false for other messages.
bool handleItemsListPageMessage(CWnd& page, PrettyUI::CBackupItemsList& list, UINT message, LPARAM lParam,
                                LRESULT* result);

}  // namespace dialogs
