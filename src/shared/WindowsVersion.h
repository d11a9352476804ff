#pragma once
// Questions about the Windows version, answered from the OS profile
// (platform/process/OsProfile.h): Vista or later unless a test chose an older one.

// The major version is above 5.
bool isVistaOrLater();
// Never on the 9x family; on NT 4 and older only with the product suite
// "Terminal Server"; always from Windows 2000 on.
bool isTerminalServicesPresent();
// HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\ProductOptions, value
// "ProductSuite" (REG_MULTI_SZ), holds `name` exactly.
bool isProductSuitePresent(const char* name);
