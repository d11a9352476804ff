#pragma once
// The main program's private window messages and the main window's timers.
// Numbers the toolkit's controls send are the toolkit's own names, brought in
// here, never defined twice.
//
// How they travel: the operation events of a window's event sink go through
// the UI dispatcher as DispatchingEventSink carries them (a send is
// `sendSync`, the worker waits; a post is `post`), the others as window
// messages. "Send" and "Post" below say which the sender uses.
#include "platform_gui/ui/Messages.h"
#include "prettyui/ToolkitMessages.h"

namespace dialogs {

// The tray icon's callback message (shell callback).
inline constexpr UINT WM_TRAY_NOTIFY = 0x40A;
// Send: the sink stored the progress text, done and total in the window.
inline constexpr UINT WM_OP_PROGRESS = 0x500;
// Post, once the window is initialised.
inline constexpr UINT WM_OP_FINISHED = 0x501;
// Post: re-read the target and storage state.
inline constexpr UINT WM_REFRESH_STATE = 0x503;
// Send, from the update-check thread.
inline constexpr UINT WM_UPDATE_AVAILABLE = 0x504;
// Post, from the advanced settings page.
inline constexpr UINT WM_REENCRYPT_STORAGE = 0x505;
// Post: wParam the path, which the sender keeps; the handler copies it.
inline constexpr UINT WM_ADD_BACKUP_ITEM = 0x506;
// Post: wParam the paths, kept by the sender.
inline constexpr UINT WM_MAKE_BACKUP = 0x507;
// Post (Send for a switched-to user): wParam the drop source's value.
inline constexpr UINT WM_RESTORE_TO_DROP_TARGET = 0x508;
// Send from the sinks (the functor belongs to the sender), Post from the
// Outlook monitor (a process-wide functor): wParam the functor to run.
inline constexpr UINT WM_RUN_ON_UI_THREAD = 0x509;
// Post: wParam the paths joined by "|", kept by the sender.
inline constexpr UINT WM_REMOVE_BACKUP_ITEMS = 0x50A;
// Send: the sink stored the status text in the window.
inline constexpr UINT WM_OP_STATUS_TEXT = 0x50B;
// Post: only runs the message loop once more; 0x513 is handled alike.
inline constexpr UINT WM_WAKE_UP = 0x50C;
inline constexpr UINT WM_WAKE_UP_OTHER = 0x513;
// Post: wParam a heap copy of the changed path, freed by the handler.
inline constexpr UINT WM_MONITORED_PATH_CHANGED = 0x514;
// Post, from the update download dialog's thread to its window.
inline constexpr UINT WM_DOWNLOAD_DONE = 0x516;
// Post: run the backup wizard.
inline constexpr UINT WM_SHOW_WIZARD = 0x517;
// Post: back up the backup list now.
inline constexpr UINT WM_START_BACKUP_NOW = 0x51B;
// Send: ask whether to back up everything.
inline constexpr UINT WM_ASK_BACKUP_ALL = 0x51D;
// Post: lParam the sender's text, which the handler does not read.
inline constexpr UINT WM_SHOW_WIZARD_FOR_ITEM = 0x51F;

// The toolkit's (0x50D, 0x50E, 0x511, 0x512, 0x515, 0x51C, 0x51E, 0x521).
using PrettyUI::UWM_GET_BACKGROUND;
using PrettyUI::WM_CHECK_TREE_CHANGED;
using PrettyUI::WM_EDIT_TEXT_CHANGED;
using PrettyUI::WM_STATIC_HOVER;
using PrettyUI::WM_STATIC_LEAVE;
using PrettyUI::WM_TAB_SELECTED;
using PrettyUI::WM_TREE_EXPANDED;
using PrettyUI::WM_WIZARD_PAGER;

// The main window's timers, with their periods in milliseconds.
inline constexpr UINT_PTR TIMER_TRAY_ANIMATION = 3;
inline constexpr UINT kTrayAnimationPeriod = 500;
inline constexpr UINT_PTR TIMER_HOUSEKEEPING = 4;
inline constexpr UINT kHousekeepingPeriod = 1000;
inline constexpr UINT_PTR TIMER_IDLE_COUNTER = 6;
inline constexpr UINT kIdleCounterPeriod = 500;
inline constexpr UINT_PTR TIMER_ITEM_STATES = 8;
inline constexpr UINT kItemStatesPeriod = 750;

}  // namespace dialogs
