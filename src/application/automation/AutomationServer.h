#pragma once
// The automation object on the session bus: service "org.brimvel.Brimvel",
// object "/org/brimvel/BrimvelObject", interface "org.brimvel.IBrimvelObject"
// (resources/dbus/org.brimvel.IBrimvelObject.xml), and the activation file
// through which the bus starts the program with "-Embedding".
#include "platform/text/CString.h"

namespace application {

inline constexpr char kAutomationService[] = "org.brimvel.Brimvel";
inline constexpr char kAutomationObjectPath[] = "/org/brimvel/BrimvelObject";
inline constexpr char kAutomationInterface[] = "org.brimvel.IBrimvelObject";
// The program's own connection to the bus, on which the object is exported.
inline constexpr char kAutomationConnectionName[] = "brimvel-automation";

// Exports the object and takes the service name on a connection of the UI
// thread to the session bus of DBUS_SESSION_BUS_ADDRESS. Throws
// std::runtime_error when that fails; without any session bus it says so on
// standard error and offers nothing. On the UI thread; once per run until
// revoked (a second call does nothing).
void RegisterAutomationObject();
// Gives the name and the object up and leaves the bus; nothing when not
// registered.
void RevokeAutomationObject();
bool IsAutomationObjectRegistered();
// Sends the object's signal "ItemStatesChanged" from any thread; nothing
// when the object is not registered.
void SignalItemStatesChanged();

// "$XDG_DATA_HOME/dbus-1/services/org.brimvel.Brimvel.service".
CString AutomationServiceFilePath();
// The activation file's text for the program at `program`.
std::string AutomationServiceFileText(const CString& program);
// Writes the file for this program through a temporary file; false (and a
// line on standard error) when it cannot be written.
bool RegisterAutomationServer();
// Removes the file; true when it is gone (also when it was never there).
bool UnregisterAutomationServer();

}  // namespace application
