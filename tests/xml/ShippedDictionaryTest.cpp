// Checks of the dictionary file that ships with the program.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <xercesc/dom/DOM.hpp>

#include "xml/LangDictionary.h"
#include "xml/XmlDocument.h"

namespace {

using xercesc::DOMElement;
using xercesc::DOMNode;

// Path of the dictionary under test, taken as UTF-8 from a preprocessor macro. The fixture parses
// it with xml::parseFile, and the last fixture test opens it again through CLangDictionary, so
// both readers see the same file.
const CString kFile = CString::fromUtf8(BRIMVEL_SOURCE_DICTIONARY);

// One language element of the dictionary as readLanguages reads it, kept raw so the tests compare
// the file itself rather than the program's lookup rules.
struct Language {
    // The LangName, CodePage and PageIsMandatory attributes exactly as written. DOM getAttribute
    // gives an empty string for an absent attribute, which then fails the comparison in the first
    // test.
    CString name;
    CString codePage;
    CString pageIsMandatory;
    // Name to Content of every entry whose tag is not ControlInfo, whatever that tag is. Being a
    // std::map, it iterates in key order, not file order.
    std::map<CString, CString> texts;
    // ControlInfo entries: a control's text and, where it needs one, its size.
    std::map<CString, LangMessage> controls;
    // Names met a second time within the same map, one per extra occurrence, in file order; the
    // maps keep the first occurrence. A name used once as ControlInfo and once as another entry
    // lands in both maps and is no duplicate.
    std::vector<CString> duplicates;
};

// An attribute that holds a number; 0 when it is absent.
int number(const DOMElement* element, const char16_t* attribute) {
    // std::stoi reads leading digits, so "90px" gives 90. Text that starts with no number makes it
    // throw, which stops the reading of the whole file.
    const CString text(element->getAttribute(attribute));
    return text.IsEmpty() ? 0 : std::stoi(text.toUtf8());
}

// Walks the root's element children as languages and each language's element children as entries,
// skipping text and comment nodes. The vector keeps file order, which the first test checks and
// which makes front() English in the others.
std::vector<Language> readLanguages(const xml::DocumentPtr& document) {
    std::vector<Language> languages;
    for (const DOMNode* node = document->getDocumentElement()->getFirstChild(); node; node = node->getNextSibling()) {
        if (node->getNodeType() != DOMNode::ELEMENT_NODE) continue;
        const auto* element = static_cast<const DOMElement*>(node);
        // The three trailing braces start the maps and the duplicate list empty; the loop below
        // fills them before the language is moved into the result.
        Language language{CString(element->getAttribute(u"LangName")), CString(element->getAttribute(u"CodePage")),
                          CString(element->getAttribute(u"PageIsMandatory")), {}, {}, {}};
        for (const DOMNode* entry = element->getFirstChild(); entry; entry = entry->getNextSibling()) {
            if (entry->getNodeType() != DOMNode::ELEMENT_NODE) continue;
            const auto* e = static_cast<const DOMElement*>(entry);
            const CString tag(e->getTagName());
            const CString name(e->getAttribute(u"Name"));
            bool added = false;
            // Tags are compared exactly, so only ControlInfo goes to controls and every other
            // element counts as a text.
            if (tag == u"ControlInfo") {
                LangMessage info;
                info.text = CString(e->getAttribute(u"Text"));
                info.cx = number(e, u"width");
                info.cy = number(e, u"height");
                // A control counts as sized only when both width and height are non-zero.
                // width="90" with no height gives cx 90, cy 0 and noSize true, which the caption
                // test then treats as unsized.
                info.noSize = info.cx == 0 || info.cy == 0;
                // emplace leaves an existing key alone and returns false in second, so a repeated
                // Name is caught without a separate lookup.
                added = language.controls.emplace(name, info).second;
            } else {
                added = language.texts.emplace(name, CString(e->getAttribute(u"Content"))).second;
            }
            if (!added) language.duplicates.push_back(name);
        }
        languages.push_back(std::move(language));
    }
    return languages;
}

// The printf conversions of a text in order, flags, width and length
// included ("%s", "%d", "%I64d", "%02X"); "%%" is no conversion.
CString specifiers(const CString& text) {
    CString result;
    const std::u16string& s = text.str();
    // Scans code unit by code unit. On a '%' it skips the flag, width, precision and length
    // characters in the set below, and takes the first character outside that set as the
    // conversion letter.
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != u'%') continue;
        // A doubled percent is a literal. Stepping i onto the second '%' keeps it from starting a
        // conversion, so "100%%" adds nothing.
        if (i + 1 < s.size() && s[i + 1] == u'%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < s.size() && CString(u"-+ #0123456789.*hlLIq").Find(s[j]) >= 0) ++j;
        // Appends from '%' through the letter: for "%-5.2f" j stops at 'f', so j - i + 1 is six
        // characters. A '%' at the very end leaves j at size and adds nothing.
        if (j < s.size()) result += CString(s.substr(i, j - i + 1));
        // Setting i to the letter, followed by the loop's ++i, resumes the scan after the
        // conversion. "%I64d" is taken whole because I, 6 and 4 are in the set and d is not.
        i = j;
    }
    // Conversions are joined with no separator, so two texts match only with the same conversions
    // in the same order, widths and flags included: "%5d" differs from "%d".
    return result;
}

// Parses the shipped dictionary once for every TEST_F of this suite rather than once per test, and
// shares the result read-only.
class ShippedDictionary : public ::testing::Test {
protected:
    // The vector is owned through a raw pointer. It exists from here until TearDownTestSuite, the
    // only span in which languages() may be called.
    static void SetUpTestSuite() { languages_ = new std::vector<Language>(readLanguages(xml::parseFile(kFile))); }
    static void TearDownTestSuite() {
        delete languages_;
        // Resetting to null keeps the static from pointing at freed memory between runs of the
        // suite.
        languages_ = nullptr;
    }
    static const std::vector<Language>& languages() { return *languages_; }

private:
    static inline std::vector<Language>* languages_ = nullptr;
};

// Checks the count, order, name, code page and PageIsMandatory flag of each language against a
// fixed table of twelve rows.
TEST_F(ShippedDictionary, TwelveLanguagesInChooserOrderWithTheirCodePages) {
    struct Expected {
        const char16_t* name;
        const char16_t* codePage;
        const char16_t* mandatory;
    };
    const Expected expected[] = {
        {u"English", u"1252", u"0"}, {u"Deutsch", u"1252", u"0"},  {u"Dansk", u"1252", u"0"},
        {u"Français", u"1252", u"0"}, {u"Italiano", u"1252", u"0"}, {u"Norsk", u"1252", u"0"},
        {u"Svenska", u"1252", u"0"}, {u"Suomi", u"1252", u"0"},    {u"简体中文", u"936", u"1"},
        {u"繁體中文", u"950", u"1"},   {u"日本語", u"932", u"1"},     {u"ภาษาไทย", u"874", u"1"},
    };
    // ASSERT rather than EXPECT: on a wrong count the test stops before indexing languages() past
    // its end.
    ASSERT_EQ(languages().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(languages()[i].name, expected[i].name);
        // The streamed name tells which row failed; gtest builds that message only when the
        // comparison fails.
        EXPECT_EQ(languages()[i].codePage, expected[i].codePage) << languages()[i].name;
        EXPECT_EQ(languages()[i].pageIsMandatory, expected[i].mandatory) << languages()[i].name;
    }
}

TEST_F(ShippedDictionary, EveryLanguageHasEnglishsKeysAndRealTexts) {
    // English is the first language, as the previous test requires, and its text keys are the
    // reference set.
    const Language& english = languages().front();
    for (const Language& language : languages()) {
        SCOPED_TRACE(language.name.toUtf8());
        // gtest evaluates the streamed message only on failure, that is when duplicates holds at
        // least one name, so front() reports the first repeated key.
        EXPECT_TRUE(language.duplicates.empty()) << language.duplicates.front();
        // Checking both directions makes each language's text keys equal to English's. Control
        // entries are not compared here.
        for (const auto& [key, text] : english.texts) {
            EXPECT_TRUE(language.texts.count(key)) << "missing " << key;
        }
        for (const auto& [key, text] : language.texts) {
            EXPECT_TRUE(english.texts.count(key)) << "not in English: " << key;
            // Trim runs on a temporary copy, so a text of only spaces counts as empty while the
            // stored text is left as read.
            EXPECT_FALSE(CString(text).Trim().IsEmpty()) << "empty: " << key;
        }
    }
}

// The storage chooser labels its user and password fields with "UserName"
// and "Password", the destination page its share's with "NetworkUser" and
// "NetworkPassword": one field, one word in each language. The progress
// column of the item lists is not called by the word of the log's status
// column, or the two columns would read as one.
TEST_F(ShippedDictionary, EachLanguageNamesAFieldOrColumnByOneWord) {
    const struct Pair {
        const char16_t* key;
        const char16_t* other;
        bool same;
    } pairs[] = {{u"UserName", u"NetworkUser", true},
                 {u"Password", u"NetworkPassword", true},
                 {u"Progress", u"MsgLogHeaderStatus", false}};
    for (const Language& language : languages()) {
        SCOPED_TRACE(language.name.toUtf8());
        for (const Pair& pair : pairs) {
            // at() throws std::out_of_range when a language lacks either key, and gtest reports
            // that as a failure of the test instead of comparing against an empty text.
            const CString text = language.texts.at(pair.key);
            const CString other = language.texts.at(pair.other);
            // Comparing the bool with same covers both cases: the true pairs must be equal texts
            // and the false pair must differ. The message quotes both texts.
            EXPECT_EQ(text == other, pair.same)
                << CString(pair.key) << " \"" << text << "\", " << CString(pair.other) << " \"" << other << "\"";
        }
    }
}

// The message box's captions: every language has all twelve, and a caption
// too long for the box's 80-pixel buttons carries both width and height.
// Beside them, the titles of the file-type dialogs and the main window's
// buttons, which each carry a size, so that a change of language sizes every
// one of them anew, the wizard's caption, step and target-page button texts,
// and the destination page's browse and test button, sized.
TEST_F(ShippedDictionary, EveryLanguageCaptionsTheMessageBoxButtons) {
    // The twelve message box captions. Each must exist with a non-blank text and, when sized, be
    // at least 80 wide and exactly 24 high.
    const char16_t* const buttons[] = {u"OkButton",           u"CancelButton",  u"YesButton",      u"NoButton",
                                       u"RetryButton",        u"SkipButton",    u"AbortButton",    u"OverwriteButton",
                                       u"OverwriteAllButton", u"SkipAllButton", u"ContinueButton", u"NewBkpButton"};
    for (const Language& language : languages()) {
        SCOPED_TRACE(language.name.toUtf8());
        const char16_t* const titles[] = {u"FileTypesDialog", u"DefaultFileTypes"};
        const char16_t* const mainButtons[] = {u"StartButton", u"DeleteButton", u"NewItemButton", u"HelpBtn",
                                               u"BackupWizardBtn"};
        const char16_t* const wizardTexts[] = {u"WizardModeCaption", u"StepButton", u"BrowseBtn",
                                               u"WizardFTPProxyButton", u"WizardFTPTestButton"};
        // The destination page's button takes the size of whichever it is.
        const char16_t* const sizedPageButtons[] = {u"BrowseBtn", u"TestConnectionBtn"};
        const char16_t* const passwordButtons[] = {u"ChangePasswordButton", u"ReencryptButton",
                                                   u"ResetPasswordButton"};
        // Twelve buttons, two titles, five main buttons, five wizard texts, two page buttons and
        // three password buttons make 29. BrowseBtn sits in two lists but is one map key, so each
        // language must hold exactly 28 controls and none outside these lists.
        EXPECT_EQ(language.controls.size(),
                  std::size(buttons) + std::size(titles) + std::size(mainButtons) + std::size(wizardTexts) +
                      std::size(sizedPageButtons) + std::size(passwordButtons) -
                      1);  // "BrowseBtn" is the wizard's as well
        // Password buttons need only a non-blank text; their size is not checked.
        for (const char16_t* key : passwordButtons) {
            const auto entry = language.controls.find(key);
            // ASSERT_NE returns from the whole test body, so one missing control stops the checks
            // of this language and of every later one.
            ASSERT_NE(entry, language.controls.end()) << CString(key);
            EXPECT_FALSE(CString(entry->second.text).Trim().IsEmpty()) << CString(key);
        }
        for (const char16_t* key : sizedPageButtons) {
            const auto entry = language.controls.find(key);
            ASSERT_NE(entry, language.controls.end()) << CString(key);
            EXPECT_FALSE(CString(entry->second.text).Trim().IsEmpty()) << CString(key);
            // Sized means width and height are both non-zero. The height must then be 24, while
            // the width is left free.
            EXPECT_FALSE(entry->second.noSize) << CString(key);
            EXPECT_EQ(entry->second.cy, 24) << CString(key);
        }
        // Wizard texts need only a text. BrowseBtn is also checked for its size, by the
        // page-button loop above.
        for (const char16_t* key : wizardTexts) {
            const auto entry = language.controls.find(key);
            ASSERT_NE(entry, language.controls.end()) << CString(key);
            EXPECT_FALSE(CString(entry->second.text).Trim().IsEmpty()) << CString(key);
        }
        for (const char16_t* key : mainButtons) {
            const auto entry = language.controls.find(key);
            ASSERT_NE(entry, language.controls.end()) << CString(key);
            EXPECT_FALSE(CString(entry->second.text).Trim().IsEmpty()) << CString(key);
            EXPECT_FALSE(entry->second.noSize) << CString(key);
            EXPECT_EQ(entry->second.cy, 24) << CString(key);
        }
        // Dialog titles need a text; any size they carry is ignored.
        for (const char16_t* key : titles) {
            const auto entry = language.controls.find(key);
            ASSERT_NE(entry, language.controls.end()) << CString(key);
            EXPECT_FALSE(CString(entry->second.text).Trim().IsEmpty()) << CString(key);
        }
        for (const char16_t* key : buttons) {
            const auto entry = language.controls.find(key);
            ASSERT_NE(entry, language.controls.end()) << CString(key);
            EXPECT_FALSE(CString(entry->second.text).Trim().IsEmpty()) << CString(key);
            // An unsized caption passes with no width or height. A sized one must be at least 80
            // wide, so 95 passes and 60 fails, and exactly 24 high.
            if (!entry->second.noSize) {
                EXPECT_GE(entry->second.cx, 80) << CString(key);
                EXPECT_EQ(entry->second.cy, 24) << CString(key);
            }
            // The operations caption their questions with the message of the same name.
            const auto message = language.texts.find(key);
            if (message != language.texts.end()) {
                EXPECT_EQ(message->second, entry->second.text) << CString(key);
            }
        }
    }
}

// For each language and each text key that English also has, the conversions must form the same
// sequence as English's. A translation that swaps "%s … %d" into "%d … %s" fails. A key English
// lacks is skipped here; the key test reports it instead.
TEST_F(ShippedDictionary, PrintfSpecifiersMatchEnglish) {
    const Language& english = languages().front();
    for (const Language& language : languages()) {
        for (const auto& [key, text] : language.texts) {
            const auto original = english.texts.find(key);
            if (original == english.texts.end()) continue;
            EXPECT_EQ(specifiers(text), specifiers(original->second)) << language.name << " " << key << ": " << text;
        }
    }
}

// The keys the program looks up, with the arguments their callers format
// into them. A text with fewer or other conversions drops or garbles them.
TEST_F(ShippedDictionary, KeysTheProgramUsesTakeTheirCallersArguments) {
    // Maps each key to the exact conversion string its English text must yield. "%s%s" means two
    // %s in that order, so ErrFileSystem with one %s, or with "%d%s", fails.
    const std::map<CString, CString> withArguments = {
        {u"ErrSystem", u"%s"},         {u"ErrFileSystem", u"%s%s"},     {u"ErrPathNotAvailable", u"%s"},
        {u"ErrPathDontExists", u"%s"}, {u"ErrPathHasBar", u"%s"}, {u"MsgSpecialEntriesSkipped", u"%d"},     {u"ErrIndexOpen", u"%s%s"},      {u"MsgAskWriteLabel", u"%s"},
        {u"ErrRestoreOutsideTarget", u"%s%s"}, {u"MsgErrorTempDiskFull", u"%s"},
        {u"ErrPasswordTooLong", u"%s"},
        {u"MsgInsertMediaWithLabel", u"%s"}, {u"MsgInvalidPassword", u"%s"}, {u"MsgItemSkipped", u"%s"},
        {u"MsgMediumAlreadyUsed", u"%s"}, {u"MsgOverwriteFile", u"%s"}, {u"MsgSelectRestoreTarget", u"%s"},
        {u"MsgWritingMultiple", u"%d%d"}, {u"FTFiles", u"%s"}, {u"MsgReencryptUnreadable", u"%d"},
        {u"ErrDropNotLocalFile", u"%s"}, {u"ErrCantRestoreAccountsDataFor", u"%s"},
        {u"MsgOverwriteAccountSettings", u"%s%s"}, {u"ErrCantGetAccountsDataFor", u"%s"},
        {u"ErrCantGetAccountsRegistryKeyFor", u"%s"},
        {u"ErrFileTypeWatchBudget", u"%d"}, {u"ErrPathNotAvailableFTP", u"%s"}, {u"MsgConnectToHostname", u"%s"},
        {u"MsgSubItemAdded", u"%s"}, {u"MsgRemoveDuplicateItems", u"%s"},
        {u"ReminderText", u"%d"},
        {u"ErrPathNotStorable", u"%s"}, {u"ErrStorageFolderForeign", u"%s"},
        {u"ErrStorageFolderChanged", u"%s"},
        {u"MsgInstanceAlreadyExistForUser", u"%s"}, {u"MsgMediaAndBackupSize", u"%s%s"}, {u"MsgUserProfileNotSaved", u"%s"},
        {u"MsgEstimation", u"%s"},
        {u"ErrStorageNotFound", u"%s%s"},
        {u"ErrFailedParseDBXFile", u"%s%s"},
        {u"ErrMailMessageNotRead", u"%s"}, {u"ErrMailMessageTooLarge", u"%s"},
        {u"MsgRunningWithoutTray", u"%s"},
        {u"MsgHelpPageNotOpened", u"%s"},
    };
    // Keys whose English texts must have no conversion at all. A literal "%%" is still allowed,
    // since specifiers skips it.
    const char16_t* const plain[] = {
        u"ErrNetUserWrong", u"ErrAborted", u"ErrOpenStorage", u"ErrUnknown", u"ErrReadOnlyDrive", u"ErrReencryptFail",
        u"MsgAskContinueBackupSet", u"MsgAvailableVersions", u"MsgBackupLog", u"MsgCloseOutlookExpress", u"MsgCloseWindowsMail",
        u"MsgConfirmReencryptData", u"MsgDefaultFileTypes", u"MsgDeletePrevious", u"MsgDeleteReadOnly",
        u"MsgDetectedOldFormatStorage", u"MsgDetectStorageUsers", u"MsgDetermStorageFormat", u"MsgDisksUsed", u"MsgDropStorageAccessDenied", u"MsgDropStorageFailed",
        u"MsgErrorWriteProtect", u"MsgFatalError", u"MsgFloppy", u"MsgIdentities", u"MsgIdentitiesText",
        u"MsgIdentitiesTextWindowsMail", u"MsgIdentitiesWindowsMail", u"MsgIncompleteIndex",
        u"MsgInsertDiskForVerification", u"MsgInsertLatestBackupMedia", u"MsgInsertNewMedia", u"MsgLabelMismatch",
        u"MsgLargerMediumRequired", u"MsgLocalDisk", u"MsgLogBackupSet", u"MsgLogCompletedTime",
        u"MsgLogFilesBackedUp", u"MsgLogNumberOfErrors", u"MsgLogTimeToComplete", u"MsgMediumFull", u"MsgMyDesktop",
        u"MsgMyDocs", u"MsgHomeFolder", u"MsgNotEnoughSpace", u"MsgOpeningStorage", u"MsgOutlook97Mail",
        u"MsgOutlook97OverwriteConfirmation", u"MsgOutlookExpressAccountsItemName", u"MsgOutlookExpressFolders",
        u"MsgOutlookExpressOverwriteConfirmation", u"MsgOutlookFolders", u"MsgOutlookNotInstalledOnRestore",
        u"MsgPassword", u"MsgPreparingForBackup", u"MsgRemovingFiles", u"MsgRemovingItem", u"MsgRestoreFailed",
        u"MsgRestoreTargetNotAvailable", u"MsgRestoringIndex", u"MsgRestoringItem", u"MsgScanning",
        u"MsgScanningItem", u"MsgSetGUIDMismatch", u"MsgSkipScheduledOExpressBackup",
        u"MsgSkipScheduledWindowsMailBackup", u"MsgStoringItem", u"MsgTotal", u"MsgUpdateFromOldVersionFormatPrompt",
        u"MsgUseOldStorageAnyway", u"MsgVerification", u"MsgVerificationFailed", u"MsgVerificationPrompt",
        u"MsgVerifyingItem", u"MsgWindowsAddressBookItemName", u"MsgWindowsMailAccountsItemName",
        u"MsgWindowsMailFolders", u"MsgWindowsMailOverwriteConfirmation", u"MsgWriteFailed", u"MsgWriting",
        u"CantStoreIndex", u"or", u"PromptInsertDisc", u"ChooseItem", u"ContinueBackupBtn", u"CancelBackupBtn",
        u"ContinueButton", u"NewBkpButton", u"OkButton", u"YesButton", u"SkipButton", u"SkipAllButton",
        u"OverwriteButton", u"OverwriteAllButton", u"NetworkDisk", u"CDDVDDrive", u"RAMDisk", u"FlashDisk",
        u"DeviceExternal", u"DeviceHDD", u"DeviceCDDVD", u"DeviceRAM", u"DeviceFTP", u"DeviceNetwork", u"WordCheck",
        u"ExcelCheck", u"PowerPointCheck", u"JPGCheck", u"GIFCheck", u"PSDCheck", u"TextCheck", u"ZIPCheck",
        u"Succeeded", u"SucceededWithErrors", u"Failed", u"ErrDeviceSpaceAvailFailed", u"DeviceIsUnsupported",
        u"ErrNotAFolder", u"ErrNotRegularFile", u"MsgScanningFile", u"ErrIndexRecordDamaged", u"ErrNotInStorage", u"ErrFileShrank", u"ErrReadingMessageData", u"ErrMailIdentityNotOpened", u"ErrMailFolderNotListed", u"MsgErrorMailTempFile",
        u"MsgAccountsNotRestored", u"ErrFileChanged", u"BrowseStorageTitle", u"ErrRestoredTooShort", u"MsgRestoreWrongPassword", u"ErrWrongPassword",
        u"ErrStoredDataDamaged", u"ErrBackupPathEmpty", u"MsgWrongProxySettings", u"FTPCantGetFileList",
        u"MsgSameItemAdded", u"MsgItemMissingDelete", u"MsgItemMissing", u"ItemName", u"BackupDate", u"Progress",
        u"PdfCheck", u"ImagesCheck", u"MusicCheck", u"TempFilesCheck", u"PromptEnterExtensions",
        u"PromptEnterExtensionsExclude", u"DefaultFileTypesPrompt",
        u"MsgFtpTestTitle", u"FtpTestFinish",
        u"MsgWantBackupOnShutdown", u"ErrOutlook97", u"BackupTab", u"BackupInProgressText", u"RestoreTab", u"SettingsTab", u"LogTab",
        u"PathSettingsPage", u"ChooseUserAccountPage", u"BackupGeneralSettingsPage", u"BackupAdvancedSettingsPage",
        u"LangSettingsPage",
        u"CantUploadTestFile", u"CantDownloadTestFile", u"CantDeleteFile", u"FTPTestCantCreateSubdirs",
        u"FTPTestCantListSubdir", u"FTPTestCantDeleteSubdirs", u"MsgFtpCertificateNotVerified",
        u"MsgBurningDisk", u"MsgClosingDisk", u"MsgAbortingBurn", u"MsgAbortingBurnError", u"MsgProcessingDisk",
        u"MsgFormattingDisk", u"MsgErrorPreparingFiles", u"ErrCDWritingFailed", u"CDMediaName", u"DVDMediaName",
        u"CDMediaNames", u"DVDMediaNames",
        u"MsgFolders", u"ReminderButtonStart", u"ReminderButtonLater", u"ReminderButtonCancel",
        u"ReminderRadioHalfHour", u"ReminderRadioHour", u"ReminderRadioDay",
        u"MsgItemsToBackup", u"MsgMyComputer", u"CheckItemsDlgCaption",
        u"MsgNetworkNeighborhood", u"MsgSystemDateFormat",
        u"MsgCloseOutlookR", u"ErrFailedGetOutlookData",
        u"MsgLoginCaption", u"MsgUserAccount", u"Password", u"MsgConfirmPassword", u"MsgWindowsPassword", u"LoginBtn",
        u"MsgPasswordTitle", u"MsgDeleteUserConfirmation", u"MsgDeleteButtonCaption", u"FirstLoginCaption",
        u"LoginCaption", u"EmptyPassword", u"PasswordInvalidConfirmation", u"WrongPassword", u"WrongWindowsPassword",
        u"MsgEmptyWindowsPasswordIssue",
        u"MsgOutlookScanning", u"MsgWorkingWithOutlook", u"MsgOutlookErrors", u"MsgOutlookMailFolders",
        u"ChooseVersionToRestore", u"MsgLogHeaderDate", u"MsgLogHeaderTarget", u"MsgLogHeaderStatus",
        u"MsgLogHeaderType", u"MsgLogHeaderBackupSetNumber", u"MsgLogHeaderTimeSpent",
        u"OpStatusCaption", u"InstallButton", u"DownloadSpeed", u"TimeUsedText", u"TimeLeftText",
        u"ErrorDuringDownloadingUpdate", u"ErrorUpdateNotAccepted",
        u"MainWindowName", u"LabelScheduled", u"LabelRealtime", u"LabelManual",
        u"MsgNoBackupItemSelected", u"MsgNoRestoreItemSelected", u"MsgCloseOutlook97", u"MsgBackupFinished",
        u"MsgBackupFinishedWithErrors", u"MsgRestoreFinished", u"StartBackup", u"StartRestore", u"ProcessCancel",
        u"ErrRestoreOneItemToFolder",
        u"MsgWizardCloseButtonHint",
        u"MsgMultiDiskTitle", u"MsgBackupSet", u"MsgDataIsSelected", u"MsgDisksEstimated", u"MsgAskWriteDiskLabel",
        u"MsgEstimationMultiDisk", u"MsgInsertBlankDiskThen", u"MsgInsertBlankDisk", u"MsgInsertLastDisk",
        u"ToDrive", u"ToUnc", u"ToFtp", u"CheckBoxAutoBackup", u"DriveName", u"UncPath", u"UserName", u"FtpURL",
        u"MsgWizardFirstPageTitleBig", u"MsgWizardFirstPageTitleSmall", u"MsgBrowseForOutput", u"UseFtpProxy",
        u"FtpProxyLogin", u"FtpProxyPassw",
        u"FtpPath", u"NetworkUser", u"FtpUser", u"NetworkPassword", u"FtpPassword", u"MsgCDDVDBoNotSupportRealtime",
        u"PasswordDialogCaption", u"ErrBadOldPassword", u"ErrEmptyPassword", u"ErrEqualPassword", u"MsgOldPassword",
        u"MsgNewPassword", u"MsgGroupGeneral", u"Compress", u"EnableOverlaysCheck", u"RunAsService",
        u"MsgGroupEncryption", u"Encrypt", u"MsgVersionControlType", u"MsgIncremental", u"MsgDifferential",
        u"MsgMaxStoredVersions", u"MsgReencryptDataPrompt",
        u"SystrayIconTooltip", u"MsgShowProgramMenu", u"MsgCloseProgramMenu", u"MsgContextMenuStartWizard",
        u"MsgContextMenuAddToList", u"MsgContextMenuRemoveFromBackup", u"MsgContextMenuBackup",
        u"MsgNewUpdate", u"MsgCantEstablishConnection",
        u"MsgNoDeleteItemSelected", u"MsgDeleteConfirmation",
        u"OnlyNewFiles", u"VerifyAlwaysCheck", u"MsgGroupFileTypes", u"MsgBackupFilterBackupAllTypes",
        u"MsgBackupFilterBackupOnlySpecified", u"MsgBackupFilterExcludeFiles", u"ChangeFileTypesButton",
        u"LabelBackupMode", u"LabelBackupWhen", u"LabelReminder", u"LabelManualAfterStartup", u"LabelManualBeforeShutdown",
        u"ReminderTypeA", u"ReminderTypeB", u"ReminderTypeC", u"ReminderTypeD", u"ReminderTypeE",
        u"ChoiceScheduledA", u"ChoiceScheduledB", u"ChoiceScheduledC", u"ChoiceScheduledD", u"ChoiceScheduledE",
        u"ChoiceScheduledF", u"ChoiceScheduledG", u"ChoiceScheduledH", u"ChoiceScheduledI", u"ChoiceScheduledJ",
        u"MsgNotSupportRealtimeByCurrentDrive", u"MsgSelectLanguage", u"MsgGroupDateFormat",
        u"AskUserBackupAll", u"BrowseForStorageBtn",
        u"MsgWizardSecondPageTitleBig", u"MsgWizardSecondPageTitleSmall", u"MsgMSSQLServer", u"MsgMSExchangeServer",
        u"MsgWizardThirdPageTitleBig", u"MsgWizardThirdPageTitleSmall", u"MsgScheduledReminder", u"MsgNone",
        u"MsgWizardNoPasswordAlert",
        u"MsgSelectedStorage", u"MsgUsersForSelectedStorage", u"AddUserBtn", u"MsgUserSecurityWarning",
        u"MsgSelectedStorageDriveType", u"MsgSelectedStorageNetworkType", u"MsgSelectedStorageFTPType",
        u"DefaultStorageUser", u"MsgGettingUserList", u"MsgCannotRemoveStorageFromCD",
        u"MsgRestoreYesNo",
        u"ErrIndexDamaged", u"TempPasswordTitle",
        u"DesktopGenericName", u"DesktopComment",
    };
    const std::map<CString, CString>& english = languages().front().texts;
    for (const auto& [key, expected] : withArguments) {
        // A key missing from English ends the test here, before at() is reached.
        ASSERT_TRUE(english.count(key)) << key;
        EXPECT_EQ(specifiers(english.at(key)), expected) << key;
    }
    for (const char16_t* key : plain) {
        ASSERT_TRUE(english.count(key)) << CString(key);
        EXPECT_EQ(specifiers(english.at(key)), u"") << CString(key);
    }
    // With every listed key present, the size check leaves English no text key outside the two
    // lists, so any text key added to the dictionary must also be listed here with its
    // conversions.
    EXPECT_EQ(english.size(), withArguments.size() + std::size(plain));
}

// Opens the file through the program's own CLangDictionary rather than the raw DOM reading used
// above.
TEST_F(ShippedDictionary, EachLanguageLoadsThroughTheDictionary) {
    CLangDictionary dictionary(kFile);
    ASSERT_EQ(dictionary.GetLangsCount(), 12);
    std::set<CString> abortTexts;
    for (const CString& name : dictionary.GetLangNames()) {
        // The test switches languages by calling SetLanguage and then LoadLanguage, once for each
        // of the names GetLangNames returns.
        dictionary.SetLanguage(name);
        dictionary.LoadLanguage();
        // Whichever language is loaded, the reported default language name stays English.
        EXPECT_EQ(dictionary.GetDefaultLangName(), u"English");
        const CString text = dictionary.GetText(u"ErrAborted");
        // A text containing "<undefined message>" counts as a lookup that found nothing; Find
        // returns -1 when the marker is absent.
        EXPECT_EQ(text.Find(u"<undefined message>"), -1) << name;
        // A std::set keeps one copy of equal texts, so twelve elements at the end means no two
        // languages share the ErrAborted text.
        abortTexts.insert(text);
    }
    // Every language says it in its own words.
    EXPECT_EQ(abortTexts.size(), 12u);
}

TEST(DictionarySpecifiers, ExtractionSeesEveryConversion) {
    // Traced: "100%%" is skipped as a literal, "%I64d" and "%-5.2f" are taken whole with their
    // length and flag characters, and "%ls" keeps its l. The result joins the six conversions in
    // order.
    EXPECT_EQ(specifiers(u"100%% of %s, %d of %I64d; %02X%-5.2f %ls"), u"%s%d%I64d%02X%-5.2f%ls");
    // Text with no '%' gives an empty string, which is what the key test expects for its plain
    // keys.
    EXPECT_EQ(specifiers(u"no conversions"), u"");
}

}  // namespace
