#pragma once
// The emulated Outlook automation server: "Outlook.Application" made through
// CoCreateInstance (CLSCTX_LOCAL_SERVER) and the object model below it, over
// the same store model and property mapping as the MAPI facade.
//
// - Making an application object needs the installation: the class keys in
//   HKCR and the server program their "LocalServer32" names (else
//   REGDB_E_CLASSNOTREG). It starts the emulated Outlook unless it runs
//   (pst::OutlookHost::attachAutomation); further objects share that start,
//   and the release of the server's last object ends an Outlook the
//   automation started.
// - Objects belong to the thread that made them (RPC_E_WRONG_THREAD from any
//   other); after Outlook quits every object answers RPC_E_DISCONNECTED.
// - An item object holds its own unsaved changes: `Save` writes them,
//   releasing it without `Save` drops them, `Copy` copies its current state.
//   Dates are local OLE dates; 949998.0 is "none".
//
// Fault points, each asked before the call does anything:
//   "Outlook.Start" (the server cannot start: CO_E_SERVER_EXEC_FAILURE),
//   "Outlook.<Object>.<Member>" for every member, Object one of Application,
//   NameSpace, Folders, Folder, Items, Item ("Outlook.Item.Move",
//   "Outlook.Folders.Add", "Outlook.NameSpace.AddStore", ...), and
//   "Outlook.Folder.Items.<entry id>" for one folder whose `Items` fails, and
//   "Outlook.ConnectionPoint.Advise" (Events.h).
#include "platform/mail/outlookom/OutlookInterfaces.h"

namespace platform::outlookom {

// Makes the application object for the class table.
HRESULT createApplication(IUnknown** object);

// Outlook quits: Quit reaches the sinks, then every object of the object
// model is disconnected and loses its sinks and the automation's hold on
// Outlook ends, in one step on the UI thread when there is one.
void quitOutlook();

}  // namespace platform::outlookom
