#pragma once
// The Volume Shadow Copy interfaces the program calls, in the two editions
// that Windows XP and Windows Server 2003 (and every later Windows) publish.
// Only the calls the program makes are declared. The service behind them is
// platform/devices/SnapshotService.h; VSSAPI.DLL (platform/com/Modules.h) exports its
// CreateVssBackupComponents. The object it makes speaks both editions: the
// 2003 edition is the pointer it returns (and what QueryInterface answers),
// the XP edition the same object seen as IVssBackupComponentsXP, which has no
// interface id here and is reached by dynamic_cast.
#include "platform/com/Com.h"
#include "platform/process/Handles.h"
#include "platform/text/CString.h"

using VSS_ID = GUID;
using VSS_TIMESTAMP = LONGLONG;

enum VSS_OBJECT_TYPE {
    VSS_OBJECT_UNKNOWN = 0,
    VSS_OBJECT_NONE = 1,
    VSS_OBJECT_SNAPSHOT_SET = 2,
    VSS_OBJECT_SNAPSHOT = 3,
    VSS_OBJECT_PROVIDER = 4,
};

// Snapshot states: "created" is 12 in the 2003 edition and 9 in the XP one.
inline constexpr LONG VSS_SS_CREATED = 12;
inline constexpr LONG VSS_SS_CREATED_XP = 9;

inline constexpr LONG VSS_CTX_BACKUP = 0;
inline constexpr LONG VSS_CTX_FILE_SHARE_BACKUP = 0x10;

inline constexpr LONG VSS_VOLSNAP_ATTR_PERSISTENT = 0x1;
inline constexpr LONG VSS_VOLSNAP_ATTR_NO_AUTO_RELEASE = 0x8;
inline constexpr LONG VSS_VOLSNAP_ATTR_NO_WRITERS = 0x10;

inline constexpr HRESULT VSS_S_ASYNC_PENDING = 0x00042309;
inline constexpr HRESULT VSS_S_ASYNC_FINISHED = 0x0004230A;
inline constexpr HRESULT VSS_S_ASYNC_CANCELLED = 0x0004230B;
inline constexpr HRESULT VSS_E_BAD_STATE = static_cast<HRESULT>(0x80042301);
inline constexpr HRESULT VSS_E_UNEXPECTED = static_cast<HRESULT>(0x80042302);
inline constexpr HRESULT VSS_E_PROVIDER_VETO = static_cast<HRESULT>(0x80042306);
inline constexpr HRESULT VSS_E_OBJECT_NOT_FOUND = static_cast<HRESULT>(0x80042308);
inline constexpr HRESULT VSS_E_VOLUME_NOT_SUPPORTED = static_cast<HRESULT>(0x8004230C);
inline constexpr HRESULT VSS_E_OBJECT_ALREADY_EXISTS = static_cast<HRESULT>(0x8004230D);
inline constexpr HRESULT VSS_E_MAXIMUM_NUMBER_OF_VOLUMES_REACHED = static_cast<HRESULT>(0x80042312);
inline constexpr HRESULT VSS_E_SNAPSHOT_SET_IN_PROGRESS = static_cast<HRESULT>(0x80042316);

// The texts are owned by the record, so a copy needs no freeing call.
struct VSS_SNAPSHOT_PROP {
    VSS_ID m_SnapshotId;
    VSS_ID m_SnapshotSetId;
    LONG m_lSnapshotsCount = 0;
    CString m_pwszSnapshotDeviceObject;
    CString m_pwszOriginalVolumeName;
    VSS_ID m_ProviderId;
    LONG m_lSnapshotAttributes = 0;
    VSS_TIMESTAMP m_tsCreationTimestamp = 0;
    LONG m_eStatus = 0;
};

struct VSS_OBJECT_PROP {
    VSS_OBJECT_TYPE Type = VSS_OBJECT_UNKNOWN;
    struct {
        VSS_SNAPSHOT_PROP Snap;
    } Obj;
};

class IVssAsync : public IUnknown {
public:
    // The XP edition waits without a time-out.
    virtual HRESULT Wait(DWORD milliseconds = INFINITE) = 0;
    virtual HRESULT QueryStatus(HRESULT* status, INT* reserved) = 0;
};

class IVssEnumObject : public IUnknown {
public:
    // S_OK when `count` objects were fetched, S_FALSE when fewer were left.
    virtual HRESULT Next(ULONG count, VSS_OBJECT_PROP* objects, ULONG* fetched) = 0;
};

// The Windows Server 2003 edition.
class IVssBackupComponents : public IUnknown {
public:
    virtual HRESULT InitializeForBackup(const char16_t* xml = nullptr) = 0;
    virtual HRESULT SetContext(LONG context) = 0;
    virtual HRESULT StartSnapshotSet(VSS_ID* snapshotSetId) = 0;
    virtual HRESULT IsVolumeSupported(VSS_ID providerId, const char16_t* volumeName, BOOL* supported) = 0;
    virtual HRESULT AddToSnapshotSet(const char16_t* volumeName, VSS_ID providerId, VSS_ID* snapshotId) = 0;
    virtual HRESULT DoSnapshotSet(IVssAsync** async) = 0;
    virtual HRESULT GetSnapshotProperties(VSS_ID snapshotId, VSS_SNAPSHOT_PROP* properties) = 0;
    virtual HRESULT DeleteSnapshots(VSS_ID sourceObjectId, VSS_OBJECT_TYPE sourceObjectType, BOOL forceDelete,
                                    LONG* deletedSnapshots, VSS_ID* nondeletedSnapshotId) = 0;
    virtual HRESULT Query(VSS_ID queriedObjectId, VSS_OBJECT_TYPE queriedObjectType,
                          VSS_OBJECT_TYPE returnedObjectsType, IVssEnumObject** enumerator) = 0;
};

// The Windows XP edition: no contexts, and the XP numbering of the states.
class IVssBackupComponentsXP : public IUnknown {
public:
    virtual HRESULT InitializeForBackup(const char16_t* xml = nullptr) = 0;
    virtual HRESULT StartSnapshotSet(VSS_ID* snapshotSetId) = 0;
    virtual HRESULT IsVolumeSupported(VSS_ID providerId, const char16_t* volumeName, BOOL* supported) = 0;
    virtual HRESULT AddToSnapshotSet(const char16_t* volumeName, VSS_ID providerId, VSS_ID* snapshotId) = 0;
    virtual HRESULT DoSnapshotSet(IVssAsync** async) = 0;
    virtual HRESULT GetSnapshotProperties(VSS_ID snapshotId, VSS_SNAPSHOT_PROP* properties) = 0;
    virtual HRESULT DeleteSnapshots(VSS_ID sourceObjectId, VSS_OBJECT_TYPE sourceObjectType, BOOL forceDelete,
                                    LONG* deletedSnapshots, VSS_ID* nondeletedSnapshotId) = 0;
    virtual HRESULT Query(VSS_ID queriedObjectId, VSS_OBJECT_TYPE queriedObjectType,
                          VSS_OBJECT_TYPE returnedObjectsType, IVssEnumObject** enumerator) = 0;
};

template <>
struct platform::com::InterfaceId<IVssAsync> {
    static constexpr IID value{0x507C37B4, 0xCF5B, 0x4E95, {0xB0, 0xAF, 0x14, 0xEB, 0x97, 0x67, 0x46, 0x7E}};
};
template <>
struct platform::com::InterfaceId<IVssEnumObject> {
    static constexpr IID value{0xAE1C7110, 0x2F60, 0x11D3, {0x8A, 0x39, 0x00, 0xC0, 0x4F, 0x72, 0xD8, 0xE3}};
};
template <>
struct platform::com::InterfaceId<IVssBackupComponents> {
    static constexpr IID value{0x665C1D5F, 0xC218, 0x414D, {0xA0, 0x5D, 0x7F, 0xEF, 0x5F, 0x9D, 0x5C, 0x86}};
};

// The one entry point of VSSAPI.DLL, reached through GetProcAddress.
HRESULT CreateVssBackupComponents(IVssBackupComponents** backupComponents);
