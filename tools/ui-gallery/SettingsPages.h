#pragma once
// The settings dialog's destination page on the dialog's background, once
// for each target: a drive, a network share and an FTP server behind a proxy;
// the advanced backup page, and the password change dialog with its entries
// filled; the general backup page, the language page and the user accounts
// page; the settings tab at the main window's size with each of its pages.
#include <memory>
#include <vector>

#include "platform_gui/ui/CWnd.h"

std::vector<std::unique_ptr<CWnd>> pathSettingsDrive();
std::vector<std::unique_ptr<CWnd>> pathSettingsShare();
std::vector<std::unique_ptr<CWnd>> pathSettingsFtp();
std::vector<std::unique_ptr<CWnd>> advancedSettings();
std::vector<std::unique_ptr<CWnd>> passwordChangeDialog();
std::vector<std::unique_ptr<CWnd>> generalSettings();
std::vector<std::unique_ptr<CWnd>> languageSettings();
std::vector<std::unique_ptr<CWnd>> userAccountsSettings();
std::vector<std::unique_ptr<CWnd>> settingsTabDestination();
std::vector<std::unique_ptr<CWnd>> settingsTabUserAccounts();
std::vector<std::unique_ptr<CWnd>> settingsTabGeneral();
std::vector<std::unique_ptr<CWnd>> settingsTabAdvanced();
std::vector<std::unique_ptr<CWnd>> settingsTabLanguage();
