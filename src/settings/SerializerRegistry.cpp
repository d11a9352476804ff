/*
 * Keeps the process-wide table of value serializers, found by C++ type for writing and by type
 * name for reading. Every entry point takes the registry's mutex and first fills in the basic
 * serializers if the table is empty. Lookups therefore work without explicit setup, and again
 * after clearSerializerRegistry. The enum and std::string serializers are added only by
 * registerEnumSerializers, and only for types that have none yet. registerSerializer replaces
 * whatever the type or name held before.
 */
#include "SerializerRegistry.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "SettingsEnums.h"
#include "ValueSerializers.h"

namespace settings::details {

namespace {

// Serializers are handed out shared, so clearing the registry while another
// thread writes a profile does not pull one from under it.
struct Registry {
    std::mutex mutex;
    std::map<std::type_index, RegisteredSerializer> byType;
    // Maps each text name to a key of byType; only addLocked adds to the two maps, and they are
    // cleared together.
    std::map<CString, std::type_index> byName;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// Re-registering a type under a new name leaves the old name in byName, still pointing at the same
// type.
void addLocked(Registry& r, std::shared_ptr<const TypeSerializer> serializer, std::type_index type,
               const CString& name) {
    r.byType.insert_or_assign(type, RegisteredSerializer{std::move(serializer), type, name});
    r.byName.insert_or_assign(name, type);
}

template <class T>
std::shared_ptr<const TypeSerializer> basicLocked(Registry& r) {
    // at() throws if T is not registered yet, so a vector serializer must be added after its
    // element type.
    return r.byType.at(typeid(T)).serializer;
}

void ensureBasicLocked(Registry& r) {
    // Any entry at all is taken to mean the basic set is present.
    if (!r.byType.empty()) return;
    addLocked(r, std::make_shared<int64Serializer>(), typeid(int64_t), u"int64");
    addLocked(r, std::make_shared<CStringSerializer>(), typeid(CString), u"CString");
    addLocked(r, std::make_shared<boolSerializer>(), typeid(bool), u"bool");
    addLocked(r, std::make_shared<DWORDSerializer>(), typeid(uint32_t), u"DWORD");
    addLocked(r, std::make_shared<size_tSerializer>(), typeid(size_t), u"size_t");
    addLocked(r, std::make_shared<intSerializer>(), typeid(int), u"int");
    // Each vector serializer shares the element serializer registered above it.
    addLocked(r, std::make_shared<vectorSerializer<CString>>(basicLocked<CString>(r)), typeid(std::vector<CString>),
              u"StringVector");
    addLocked(r, std::make_shared<vectorSerializer<int64_t>>(basicLocked<int64_t>(r)), typeid(std::vector<int64_t>),
              u"vector(int64)");
    addLocked(r, std::make_shared<vectorSerializer<uint32_t>>(basicLocked<uint32_t>(r)), typeid(std::vector<uint32_t>),
              u"vector(DWORD)");
    addLocked(r, std::make_shared<ParamMapSerializer>(), typeid(ParamMap), u"ParamMap");
    addLocked(r, std::make_shared<CTimeSerializer>(), typeid(CTime), u"CTime");
}

template <class T>
void addIfMissingLocked(Registry& r, std::shared_ptr<const TypeSerializer> serializer, const CString& name) {
    // An existing entry wins, so a serializer registered earlier for the type is kept.
    if (!r.byType.count(typeid(T))) addLocked(r, std::move(serializer), typeid(T), name);
}

}  // namespace

// Returns nothing; it only makes sure the basic serializers are present.
void getSerializerRegistry() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    ensureBasicLocked(r);
}

void registerSerializer(std::shared_ptr<const TypeSerializer> serializer, std::type_index type, const CString& name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    ensureBasicLocked(r);
    addLocked(r, std::move(serializer), type, name);
}

std::optional<RegisteredSerializer> findSerializer(std::type_index type) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    ensureBasicLocked(r);
    const auto found = r.byType.find(type);
    if (found == r.byType.end()) return std::nullopt;
    // A copy is returned, and its shared_ptr keeps the serializer alive after the lock is
    // released, even across clearSerializerRegistry.
    return found->second;
}

std::optional<RegisteredSerializer> findSerializer(const CString& name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    ensureBasicLocked(r);
    const auto found = r.byName.find(name);
    if (found == r.byName.end()) return std::nullopt;
    // Every name in byName refers to a type in byType, so at() finds it.
    return r.byType.at(found->second);
}

void registerEnumSerializers() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    ensureBasicLocked(r);
    addIfMissingLocked<filter_mode>(r, std::make_shared<enumSerializer<filter_mode>>(), u"filter_mode");
    addIfMissingLocked<backupmode>(r, std::make_shared<enumSerializer<backupmode>>(), u"backupmode");
    addIfMissingLocked<e_version_control_type>(r, std::make_shared<enumSerializer<e_version_control_type>>(),
                                               u"version_control_type");
    addIfMissingLocked<std::string>(r, std::make_shared<std_string_serializer>(), u"std_string");
    addIfMissingLocked<BosMode>(r, std::make_shared<enumSerializer<BosMode>>(), u"BosMode");
    addIfMissingLocked<backup_target_type>(r, std::make_shared<enumSerializer<backup_target_type>>(),
                                           u"backup_target_type");
}

// After clearing, the next call to any other entry point restores the basic serializers, but the
// enum ones return only with registerEnumSerializers.
void clearSerializerRegistry() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.byType.clear();
    r.byName.clear();
}

}  // namespace settings::details
